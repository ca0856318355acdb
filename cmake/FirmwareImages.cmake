# The firmware set the updater ships. Its files are digested here, at configure time, and the
# digests become constants of the program, so a changed file is caught at start-up.
set(UPDATER_IMAGE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources" CACHE PATH
    "Folder holding the firmware images to build with (NAME.BIN for each flash region)")
get_filename_component(UPDATER_IMAGE_DIR_ABSOLUTE "${UPDATER_IMAGE_DIR}" ABSOLUTE)
set(UPDATER_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")

# The image names, in flashMap's order, from the flash map itself; the generated digests
# check at compile time that they are still in that order.
set(flash_map_header "${CMAKE_CURRENT_SOURCE_DIR}/protocol/DeviceFirmData.h")
file(STRINGS "${flash_map_header}" flash_map_rows
     REGEX "^ *{ *\"[A-Za-z]+\", *0x[0-9A-Fa-f]+, *0x[0-9A-Fa-f]+, *\"[A-Z0-9_]+\",")
set(UPDATER_IMAGE_NAMES "")
foreach(row IN LISTS flash_map_rows)
    string(REGEX REPLACE "^[^,]*,[^,]*,[^,]*, *\"([A-Z0-9_]+)\".*$" "\\1" image "${row}")
    list(APPEND UPDATER_IMAGE_NAMES "${image}")
endforeach()
if(NOT UPDATER_IMAGE_NAMES)
    message(FATAL_ERROR "No flash region found in ${flash_map_header}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${flash_map_header}")

set(UPDATER_IMAGE_FILES "")
set(UPDATER_DIGESTED_IMAGES "")
set(UPDATER_DIGESTS "")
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
    string(APPEND UPDATER_DIGESTED_IMAGES "\"${image}\", ")
    string(APPEND UPDATER_DIGESTS "\n    \"${digest}\", // ${image}")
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
