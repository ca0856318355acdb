# The Windows programs, hardened as the Linux package's are where MinGW can (stack protector,
# fortified functions, unused sections dropped), and the NSIS installer made from them:
# `cmake --build <dir> --target windows-installer` writes TarqUpdater-<version>-setup.exe.
set(UPDATER_WINDOWS_PROGRAMS TarqUpdater TarqUpdate TarqUpdaterSimulated)

foreach(target IN LISTS UPDATER_WINDOWS_PROGRAMS ITEMS UpdaterCore PedalSim)
    target_compile_options(${target} PRIVATE
        "$<$<CONFIG:Release>:-ffunction-sections;-fdata-sections;-fstack-protector-strong>")
    target_compile_definitions(${target} PRIVATE "$<$<CONFIG:Release>:_FORTIFY_SOURCE=2>")
endforeach()
foreach(target IN LISTS UPDATER_WINDOWS_PROGRAMS)
    target_link_options(${target} PRIVATE "$<$<CONFIG:Release>:LINKER:--gc-sections>")
endforeach()
# MinGW's stack protector and fortified functions live in libssp.
target_link_libraries(UpdaterCore PUBLIC "$<$<CONFIG:Release>:ssp>")

# Each program's version information, icon and manifest.
include("${CMAKE_CURRENT_LIST_DIR}/resources/Resources.cmake")
updater_add_windows_resources(TarqUpdater "${UPDATER_APPLICATION_NAME}")
updater_add_windows_resources(TarqUpdate "${UPDATER_APPLICATION_NAME} (command line)")
updater_add_windows_resources(TarqUpdaterSimulated "${UPDATER_APPLICATION_NAME} with a simulated pedal")

find_program(UPDATER_MAKENSIS makensis)
if(UPDATER_MAKENSIS)
    set(installer "${CMAKE_CURRENT_BINARY_DIR}/TarqUpdater-${PROJECT_VERSION}-setup.exe")
    add_custom_command(OUTPUT "${installer}"
        COMMAND "${UPDATER_MAKENSIS}" -V2 -NOCD
                "-DVERSION=${PROJECT_VERSION}"
                "-DVERSION_QUAD=${UPDATER_VERSION_QUAD_DOTS}"
                "-DAPP_NAME=${UPDATER_APPLICATION_NAME}"
                "-DPUBLISHER=${UPDATER_PUBLISHER}"
                "-DHOMEPAGE=${UPDATER_PACKAGE_HOMEPAGE}"
                "-DRUNNING_MARK=${UPDATER_RUNNING_MARK}"
                "-DLICENSE_FILE=${PROJECT_SOURCE_DIR}/LICENSE"
                "-DICON_FILE=${UPDATER_ICON_FILE}"
                "-DOUTFILE=${installer}"
                "-DUPDATER_EXE=$<TARGET_FILE:TarqUpdater>"
                "-DUPDATE_EXE=$<TARGET_FILE:TarqUpdate>"
                "-DSIMULATED_EXE=$<TARGET_FILE:TarqUpdaterSimulated>"
                "-DIMAGE_DIR=${UPDATER_IMAGE_DIR_ABSOLUTE}"
                "${CMAKE_CURRENT_LIST_DIR}/installer.nsi"
        DEPENDS ${UPDATER_WINDOWS_PROGRAMS} "${CMAKE_CURRENT_LIST_DIR}/installer.nsi"
                "${PROJECT_SOURCE_DIR}/LICENSE" "${UPDATER_ICON_FILE}"
                ${UPDATER_IMAGE_FILES}
        VERBATIM)
    add_custom_target(windows-installer DEPENDS "${installer}")
endif()

# The window programs open no console window of their own.
set_target_properties(TarqUpdater TarqUpdaterSimulated PROPERTIES WIN32_EXECUTABLE ON)
