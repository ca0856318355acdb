# Installs the programs, their firmware set and manual pages, a desktop entry, an icon,
# AppStream metadata and the Debian copyright and changelog where a Linux desktop and dpkg
# expect them; CPack turns the same into a .deb.

# The programs the package ships, by target. Each one needs its manual page,
# platform/linux/packaging/man/<program file name>.1.
set(UPDATER_PACKAGED_PROGRAMS
    TarqUpdater
    TarqUpdate
    TarqUpdaterSimulated
    TarqPedalSim)

set(UPDATER_PACKAGE_MAINTAINER
    "TARQ Effector System Updater maintainers <maintainers@tarq-updater.example.org>"
    CACHE STRING "Maintainer of the Debian package, as 'Name <address>' (the default is a placeholder)")
set(UPDATER_PACKAGE_HOMEPAGE "https://tarq-updater.example.org" CACHE STRING
    "Project home page named in the AppStream metadata (the default is a placeholder)")
set(UPDATER_APPSTREAM_ID "org.example.tarq_updater")

if(NOT UPDATER_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@([^<>@ ]+\\.[^<>@ ]+)>$"
   OR CMAKE_MATCH_1 MATCHES "(^|\\.)(localhost|localdomain)$")
    message(FATAL_ERROR "UPDATER_PACKAGE_MAINTAINER must be 'Name <address>' with a mail domain "
                        "that can receive mail, not '${UPDATER_PACKAGE_MAINTAINER}'")
endif()

# Release programs are built as Debian hardens its own (fortified functions, read-only
# relocations bound at start-up) and leave out the code and data nothing calls.
foreach(target IN LISTS UPDATER_PACKAGED_PROGRAMS ITEMS UpdaterCore PedalSim)
    target_compile_options(${target} PRIVATE
        "$<$<CONFIG:Release>:-ffunction-sections;-fdata-sections;-fstack-protector-strong>")
    target_compile_definitions(${target} PRIVATE "$<$<CONFIG:Release>:_FORTIFY_SOURCE=2>")
endforeach()
foreach(target IN LISTS UPDATER_PACKAGED_PROGRAMS)
    target_link_options(${target} PRIVATE "$<$<CONFIG:Release>:LINKER:--gc-sections,-z,relro,-z,now>")
endforeach()

set(packaging_source "${CMAKE_CURRENT_LIST_DIR}/packaging")
set(packaging_binary "${CMAKE_CURRENT_BINARY_DIR}/packaging")
set(package_docdir "${CMAKE_INSTALL_DATAROOTDIR}/doc/tarq-updater")
find_program(UPDATER_GZIP gzip REQUIRED)

# The changelog names the version being packaged and its date: they must be the project's.
file(STRINGS "${packaging_source}/changelog" changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^tarq-updater \\(([^)]+)\\) ")
    message(FATAL_ERROR "packaging/changelog must begin with 'tarq-updater (VERSION) ...'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog's latest entry is ${CMAKE_MATCH_1}, the project is "
                        "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
foreach(line IN LISTS changelog_lines)
    if(line MATCHES "^ -- .*>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
        list(FIND months "${CMAKE_MATCH_2}" month)
        math(EXPR month "${month} + 1")
        math(EXPR day "${CMAKE_MATCH_1}")
        if(month LESS 10)
            set(month "0${month}")
        endif()
        if(day LESS 10)
            set(day "0${day}")
        endif()
        set(UPDATER_RELEASE_DATE "${CMAKE_MATCH_3}-${month}-${day}")
        break()
    endif()
endforeach()
if(NOT UPDATER_RELEASE_DATE)
    message(FATAL_ERROR "packaging/changelog's latest entry has no ' -- Name <address>  date' line")
endif()

# Whether the images are this project's placeholders or a firmware set given at configure time
# changes what the package says about them.
if(UPDATER_IMAGES_ARE_PLACEHOLDERS)
    set(UPDATER_IMAGES_COPYRIGHT "Files: resources/*.BIN
Copyright: 2026, The TARQ Effector System Updater authors
License: GPL-3.0+
Comment:
 Installed in /usr/share/tarq-updater/resources/. These are NOT firmware:
 deterministic placeholder files of realistic sizes, each a plain text label
 followed by pseudo-random bytes, made by this project's
 tools/make_sample_images.py so that the updater can be built, run and tested
 without the pedal maker's files.")
    set(images_description "The five images in this package are placeholders made by the project,
not firmware: they let the updater be started, tried and tested, but
writing them into a pedal would leave it unusable. Only a package built
with the pedal maker's firmware set (UPDATER_IMAGE_DIR) can update a
pedal.")
else()
    set(UPDATER_IMAGES_COPYRIGHT "Files: resources/*.BIN
Copyright: the maker of the firmware set
License: firmware-set
 Installed in /usr/share/tarq-updater/resources/. The package was built with
 a firmware set that this project did not make; its images may be copied only
 as their maker's terms allow, which are not part of this project's licence.")
    set(images_description "This package was built with a firmware set given at build time
(UPDATER_IMAGE_DIR), not with the project's placeholder images: the
updater writes that set into the pedal.")
endif()

configure_file("${packaging_source}/copyright.in" "${packaging_binary}/copyright" @ONLY)
configure_file("${packaging_source}/tarq-updater.metainfo.xml.in"
               "${packaging_binary}/${UPDATER_APPSTREAM_ID}.metainfo.xml" @ONLY)

# Manual pages and the changelog are installed compressed (gzip -n: no name or time stamp, so
# the package is the same from one build to the next).
set(compressed_files "")
function(updater_compress source)
    get_filename_component(name "${source}" NAME)
    add_custom_command(OUTPUT "${packaging_binary}/${name}.gz"
        COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${packaging_binary}/${name}"
        COMMAND "${UPDATER_GZIP}" -9nf "${packaging_binary}/${name}"
        DEPENDS "${source}"
        VERBATIM)
    set(compressed_files ${compressed_files} "${packaging_binary}/${name}.gz" PARENT_SCOPE)
endfunction()

foreach(target IN LISTS UPDATER_PACKAGED_PROGRAMS)
    get_target_property(program ${target} OUTPUT_NAME)
    if(NOT program)
        set(program ${target})
    endif()
    set(page "${packaging_source}/man/${program}.1")
    if(NOT EXISTS "${page}")
        message(FATAL_ERROR "${program} is installed but has no manual page ${page}")
    endif()
    updater_compress("${page}")
    install(TARGETS ${target} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    # A stripped program also loses the compiler's notes, as Debian's own packages do.
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND [==[${CMAKE_OBJCOPY}]==] --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()")
    install(FILES "${packaging_binary}/${program}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
updater_compress("${packaging_source}/changelog")
add_custom_target(UpdaterPackagingFiles ALL DEPENDS ${compressed_files})

foreach(image IN LISTS UPDATER_IMAGE_NAMES)
    install(FILES "${UPDATER_IMAGE_DIR}/${image}.BIN"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/tarq-updater/resources")
endforeach()
install(FILES "${packaging_source}/tarq-updater.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${packaging_source}/tarq-updater.png" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps")
install(FILES "${packaging_binary}/${UPDATER_APPSTREAM_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${packaging_binary}/copyright" "${packaging_binary}/changelog.gz"
        DESTINATION "${package_docdir}")

# ---------------------------------------------------------------------------------------------
# The .deb. Packages come from a Release build with stripped programs, whatever this build is:
# cpack in a Debug, RelWithDebInfo or sanitizer build configures and builds a Release twin
# of it in package-release/ (programs only) and packages that instead.
set(CPACK_STRIP_FILES ON)
if(NOT (CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT UPDATER_SANITIZE))
    set(twin "${CMAKE_CURRENT_BINARY_DIR}/package-release")
    set(twin_options
        -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX=/usr
        -DUPDATER_BUILD_TESTS=OFF
        -DUPDATER_BUILD_BENCHMARKS=OFF
        -DUPDATER_BUILD_FUZZERS=OFF
        -DUPDATER_SANITIZE=
        "-DUPDATER_IMAGE_DIR=${UPDATER_IMAGE_DIR_ABSOLUTE}"
        "-DUPDATER_PACKAGE_MAINTAINER=${UPDATER_PACKAGE_MAINTAINER}"
        "-DUPDATER_PACKAGE_HOMEPAGE=${UPDATER_PACKAGE_HOMEPAGE}"
        "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}"
        "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}")
    foreach(launcher CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER)
        if(${launcher})
            list(APPEND twin_options "-D${launcher}=${${launcher}}")
        endif()
    endforeach()
    # Run by cpack before it installs the twin; the twin's build shows its progress as usual.
    set(script "${packaging_binary}/BuildReleaseTwin.cmake")
    set(configure_args "")
    foreach(option IN LISTS twin_options)
        string(APPEND configure_args "\n        [==[${option}]==]")
    endforeach()
    file(WRITE "${script}" "# Written by platform/linux/Packaging.cmake: configures and builds the Release build cpack packages.
message(STATUS \"Configuring and building the Release build to package: ${twin}\")
execute_process(COMMAND [==[${CMAKE_COMMAND}]==] -S [==[${CMAKE_CURRENT_SOURCE_DIR}]==]
        -B [==[${twin}]==] -G [==[${CMAKE_GENERATOR}]==]${configure_args}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR \"Configuring ${twin} failed\")
endif()
execute_process(COMMAND [==[${CMAKE_COMMAND}]==] --build [==[${twin}]==] RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR \"Building ${twin} failed\")
endif()
")
    set(CPACK_INSTALL_SCRIPTS "${script}")
    set(CPACK_INSTALL_CMAKE_PROJECTS "${twin};${PROJECT_NAME};ALL;/")
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tarq-updater")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${UPDATER_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${UPDATER_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for the Tarq R3ux effects pedal over MIDI")
set(CPACK_PACKAGE_DESCRIPTION "A small desktop utility that writes a firmware set into the Tarq R3ux
effects pedal over MIDI System Exclusive messages: it identifies the
pedal, asks it into its version-up mode, erases and rewrites the five
regions of its flash memory in acknowledged, CRC-checked code packets,
and shows its progress in one window. The images are checked against MD5
digests built into the program when it starts.

${images_description}

The package also holds tarq-updater-simulated, the same updater with a
simulated pedal plugged in, and tarq-pedal-sim, a simulated pedal as
ALSA virtual MIDI ports: both let the updater be tried before the pedal
is connected.")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
include(CPack)
