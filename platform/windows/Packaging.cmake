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

find_program(UPDATER_MAKENSIS makensis)
if(UPDATER_MAKENSIS)
    set(installer "${CMAKE_CURRENT_BINARY_DIR}/TarqUpdater-${PROJECT_VERSION}-setup.exe")
    add_custom_command(OUTPUT "${installer}"
        COMMAND "${UPDATER_MAKENSIS}" -V2 -NOCD
                "-DVERSION=${PROJECT_VERSION}"
                "-DAPP_NAME=${UPDATER_APPLICATION_NAME}"
                "-DOUTFILE=${installer}"
                "-DUPDATER_EXE=$<TARGET_FILE:TarqUpdater>"
                "-DUPDATE_EXE=$<TARGET_FILE:TarqUpdate>"
                "-DSIMULATED_EXE=$<TARGET_FILE:TarqUpdaterSimulated>"
                "-DIMAGE_DIR=${UPDATER_IMAGE_DIR_ABSOLUTE}"
                "${CMAKE_CURRENT_LIST_DIR}/installer.nsi"
        DEPENDS ${UPDATER_WINDOWS_PROGRAMS} "${CMAKE_CURRENT_LIST_DIR}/installer.nsi"
                ${UPDATER_IMAGE_FILES}
        VERBATIM)
    add_custom_target(windows-installer DEPENDS "${installer}")
endif()

# The window programs open no console window of their own.
set_target_properties(TarqUpdater TarqUpdaterSimulated PROPERTIES WIN32_EXECUTABLE ON)
