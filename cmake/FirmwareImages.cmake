# The firmware set the updater ships. Its files are digested here, at configure time, and the
# digests become constants of the program, so a changed file is caught at start-up.
set(UPDATER_IMAGE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources" CACHE PATH
    "Folder holding BOOT.BIN, FS.BIN, MAIN.BIN, MAININFO.BIN and PRESET.BIN to build with")
set(UPDATER_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
set(UPDATER_IMAGE_NAMES BOOT FS MAIN MAININFO PRESET)

foreach(image IN LISTS UPDATER_IMAGE_NAMES)
    set(file "${UPDATER_IMAGE_DIR}/${image}.BIN")
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "Firmware image ${file} is missing (UPDATER_IMAGE_DIR=${UPDATER_IMAGE_DIR})")
    endif()
    file(MD5 "${file}" UPDATER_DIGEST_${image})
    string(TOLOWER "${UPDATER_DIGEST_${image}}" UPDATER_DIGEST_${image})
    # Re-run the configure step (and so re-digest) whenever an image changes.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endforeach()

configure_file("${CMAKE_CURRENT_SOURCE_DIR}/images/ExpectedDigests.cpp.in"
               "${UPDATER_GENERATED_DIR}/ExpectedDigests.cpp" @ONLY)

# Copies the image set into <target dir>/resources, where the program looks first.
function(updater_copy_resources_beside target)
    foreach(image IN LISTS UPDATER_IMAGE_NAMES)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/resources"
            COMMAND ${CMAKE_COMMAND} -E copy_if_different "${UPDATER_IMAGE_DIR}/${image}.BIN"
                    "$<TARGET_FILE_DIR:${target}>/resources/${image}.BIN"
            VERBATIM)
    endforeach()
endfunction()
