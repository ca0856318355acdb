# The firmware set the updater ships. Its files are digested here, at configure time, and the
# digests become constants of the program, so a changed file is caught at start-up.
set(UPDATER_IMAGE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources" CACHE PATH
    "Folder holding BOOT.BIN, FS.BIN, MAIN.BIN, MAININFO.BIN and PRESET.BIN to build with")
get_filename_component(UPDATER_IMAGE_DIR_ABSOLUTE "${UPDATER_IMAGE_DIR}" ABSOLUTE)
set(UPDATER_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
set(UPDATER_IMAGE_NAMES BOOT FS MAIN MAININFO PRESET)

set(UPDATER_IMAGE_FILES "")
foreach(image IN LISTS UPDATER_IMAGE_NAMES)
    set(file "${UPDATER_IMAGE_DIR_ABSOLUTE}/${image}.BIN")
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
        message(FATAL_ERROR "Firmware image ${file} is missing (UPDATER_IMAGE_DIR=${UPDATER_IMAGE_DIR})")
    endif()
    file(MD5 "${file}" digest)
    string(TOLOWER "${digest}" digest)
    if(NOT digest MATCHES "^[0-9a-f]+$")
        message(FATAL_ERROR "Could not digest ${file}")
    endif()
    string(LENGTH "${digest}" digest_length)
    if(NOT digest_length EQUAL 32)
        message(FATAL_ERROR "Could not digest ${file}")
    endif()
    set(UPDATER_DIGEST_${image} "${digest}")
    list(APPEND UPDATER_IMAGE_FILES "${file}")
    # Re-run the configure step (and so re-digest) whenever an image changes.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endforeach()

# A set identical to this project's placeholders (wherever it was copied to) is no firmware: the
# program then says so before it writes to a pedal.
set(UPDATER_IMAGES_ARE_PLACEHOLDERS ON)
foreach(image IN LISTS UPDATER_IMAGE_NAMES)
    file(MD5 "${CMAKE_CURRENT_SOURCE_DIR}/resources/${image}.BIN" placeholder_digest)
    string(TOLOWER "${placeholder_digest}" placeholder_digest)
    if(NOT placeholder_digest STREQUAL UPDATER_DIGEST_${image})
        set(UPDATER_IMAGES_ARE_PLACEHOLDERS OFF)
    endif()
endforeach()
if(UPDATER_IMAGES_ARE_PLACEHOLDERS)
    set(UPDATER_PLACEHOLDER_IMAGES true)
else()
    set(UPDATER_PLACEHOLDER_IMAGES false)
endif()

configure_file("${CMAKE_CURRENT_SOURCE_DIR}/images/ExpectedDigests.cpp.in"
               "${UPDATER_GENERATED_DIR}/ExpectedDigests.cpp" @ONLY)

# Copies the image set into <target dir>/resources, where the program looks first. The
# copies follow the digests: a changed image re-runs the configure step, which changes the
# generated digests, relinks the target and so runs this again.
function(updater_copy_resources_beside target)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/resources"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${UPDATER_IMAGE_FILES}
                "$<TARGET_FILE_DIR:${target}>/resources/"
        VERBATIM)
endfunction()
