# What the Windows build (cross-built with MinGW-w64 on Debian) takes instead of the Linux
# packages: JUCE's modules from the same juce-modules-source, CLI11 and GoogleTest from their
# Debian sources.

# Debian's JUCE package works for a cross build; only its folder must be searched on the host,
# which keeps CMake packages under lib/<the host's multiarch name>, not the cross compiler's.
find_program(UPDATER_DPKG_ARCHITECTURE dpkg-architecture)
set(target_library_architecture "${CMAKE_LIBRARY_ARCHITECTURE}")
if(UPDATER_DPKG_ARCHITECTURE)
    execute_process(COMMAND "${UPDATER_DPKG_ARCHITECTURE}" -qDEB_BUILD_MULTIARCH
                    OUTPUT_VARIABLE CMAKE_LIBRARY_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
find_package(JUCE CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_LIBRARY_ARCHITECTURE "${target_library_architecture}")

# Libraries are linked statically, as the programs are (the toolchain file): a DLL would have to
# sit beside every program and test. The MinGW zlib the protocol tests take is found so.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# juce_graphics, compiled without its PNG and JPEG loaders (NoPngJpegLoaders.cpp here).
set(UPDATER_JUCE_GRAPHICS_UNIT "${CMAKE_CURRENT_BINARY_DIR}/generated/juce_graphics_without_png_jpeg.cpp")
file(READ "${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp" juce_graphics_unit)
foreach(loader JPEGLoader PNGLoader)
    set(line "#include \"image_formats/juce_${loader}.cpp\"")
    string(FIND "${juce_graphics_unit}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "juce_graphics.cpp no longer includes juce_${loader}.cpp: revisit ${UPDATER_JUCE_GRAPHICS_UNIT}")
    endif()
    string(REPLACE "${line}" "" juce_graphics_unit "${juce_graphics_unit}")
endforeach()
string(APPEND juce_graphics_unit "\n#include \"${CMAKE_CURRENT_LIST_DIR}/NoPngJpegLoaders.cpp\"\n")
file(WRITE "${UPDATER_JUCE_GRAPHICS_UNIT}.new" "${juce_graphics_unit}")
configure_file("${UPDATER_JUCE_GRAPHICS_UNIT}.new" "${UPDATER_JUCE_GRAPHICS_UNIT}" COPYONLY)
set_property(TARGET juce_graphics PROPERTY INTERFACE_SOURCES "${UPDATER_JUCE_GRAPHICS_UNIT}")
set_property(TARGET juce_graphics APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${JUCE_MODULES_DIR}/juce_graphics")

# CLI11 is one header folder; Debian's package points into /usr/include, which must never be on a
# cross compiler's path, so the folder is copied.
find_path(UPDATER_HOST_CLI11_INCLUDE_DIR CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(UPDATER_CLI11_DIR "${CMAKE_CURRENT_BINARY_DIR}/cli11")
file(COPY "${UPDATER_HOST_CLI11_INCLUDE_DIR}/CLI" DESTINATION "${UPDATER_CLI11_DIR}")
add_library(UpdaterCli11 INTERFACE)
target_include_directories(UpdaterCli11 SYSTEM INTERFACE "${UPDATER_CLI11_DIR}")
add_library(CLI11::CLI11 ALIAS UpdaterCli11)

# GoogleTest from Debian's sources, built with the cross compiler; the tests' find_package then
# finds these targets (GTestConfig.cmake here).
if(UPDATER_BUILD_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    find_path(UPDATER_GOOGLETEST_SOURCE_DIR NAMES googletest/CMakeLists.txt googlemock/CMakeLists.txt
              PATH_SUFFIXES src/googletest NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    add_subdirectory("${UPDATER_GOOGLETEST_SOURCE_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    set(GTest_DIR "${CMAKE_CURRENT_LIST_DIR}" CACHE PATH "" FORCE)
endif()


# What this system has of what not every system does (the list is in platform/linux/Packages.cmake):
# none. No pipe a thread can wait on while another wakes it; WinMM cannot make MIDI ports (JUCE's
# createNewDevice is for ALSA and CoreMIDI), so no standalone simulated pedal, only the one inside
# the updater's own process; the windows run under Wine in the tests, not as the X display's own.
set(UPDATER_SYSTEM_HAS "")

# The window tests run the programs under Wine in a prefix of their own: the one the other tests
# share may have started without a display.
set(UPDATER_WINDOW_TEST_ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-window-prefix")
