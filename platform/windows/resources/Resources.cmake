# Each Windows program's resources: its version information, its icon and its application
# manifest, made from one template (program.rc.in, program.manifest.in) and compiled with
# MinGW's windres. The icon is made from the Linux package's (platform/linux/packaging/).
enable_language(RC)

find_program(UPDATER_CONVERT convert REQUIRED)

set(UPDATER_RESOURCES_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(UPDATER_ICON_FILE "${CMAKE_BINARY_DIR}/resources/tarq-updater.ico")
# The sizes Explorer, the Start menu and a title bar ask for; the picture is 128 pixels, so
# nothing is scaled up. No dates, so an unchanged picture makes the same file.
add_custom_command(OUTPUT "${UPDATER_ICON_FILE}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/resources"
    COMMAND "${UPDATER_CONVERT}" "${PROJECT_SOURCE_DIR}/platform/linux/packaging/tarq-updater.png" -depth 8 -strip
            -define icon:auto-resize=128,64,48,32,24,16 "${UPDATER_ICON_FILE}"
    DEPENDS "${PROJECT_SOURCE_DIR}/platform/linux/packaging/tarq-updater.png"
    VERBATIM)
add_custom_target(UpdaterIcon DEPENDS "${UPDATER_ICON_FILE}")

# The version as Windows writes it in a version resource: four numbers, missing ones 0.
set(UPDATER_VERSION_PARTS)
foreach(part MAJOR MINOR PATCH TWEAK)
    if(PROJECT_VERSION_${part})
        list(APPEND UPDATER_VERSION_PARTS "${PROJECT_VERSION_${part}}")
    else()
        list(APPEND UPDATER_VERSION_PARTS 0)
    endif()
endforeach()
list(JOIN UPDATER_VERSION_PARTS "," UPDATER_VERSION_QUAD)
list(JOIN UPDATER_VERSION_PARTS "." UPDATER_VERSION_QUAD_DOTS)

# Gives the program built by target its resources, described as description (Task Manager's
# and Explorer's name for it). The resource script is compiled in a library of its own, so
# that none of the C++ compiler's options or definitions reach windres.
function(updater_add_windows_resources target description)
    get_target_property(UPDATER_PROGRAM_NAME ${target} OUTPUT_NAME)
    set(UPDATER_PROGRAM_FILE "${UPDATER_PROGRAM_NAME}.exe")
    set(UPDATER_PROGRAM_DESCRIPTION "${description}")
    set(dir "${CMAKE_BINARY_DIR}/resources/${UPDATER_PROGRAM_NAME}")
    set(UPDATER_MANIFEST_FILE "${dir}/${UPDATER_PROGRAM_FILE}.manifest")
    set(script "${dir}/${UPDATER_PROGRAM_NAME}.rc")
    configure_file("${UPDATER_RESOURCES_DIR}/program.manifest.in" "${UPDATER_MANIFEST_FILE}" @ONLY)
    configure_file("${UPDATER_RESOURCES_DIR}/program.rc.in" "${script}" @ONLY)

    add_library(${target}Resources OBJECT "${script}")
    set_source_files_properties("${script}" PROPERTIES
        OBJECT_DEPENDS "${UPDATER_ICON_FILE};${UPDATER_MANIFEST_FILE}")
    add_dependencies(${target}Resources UpdaterIcon)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}Resources>)
endfunction()
