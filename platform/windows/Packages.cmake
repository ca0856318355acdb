# What the Windows build (cross-built with MinGW-w64 on Debian) takes instead of the Linux
# packages: JUCE's modules from the same juce-modules-source, CLI11 and GoogleTest from their
# Debian sources.

# Debian's JUCE package works for a cross build; only its folder must be searched on the host.
find_package(JUCE CONFIG REQUIRED PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib/x86_64-linux-gnu/cmake
             NO_CMAKE_FIND_ROOT_PATH)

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
set(UPDATER_CLI11_DIR "${CMAKE_CURRENT_BINARY_DIR}/cli11")
file(COPY /usr/include/CLI DESTINATION "${UPDATER_CLI11_DIR}")
add_library(UpdaterCli11 INTERFACE)
target_include_directories(UpdaterCli11 SYSTEM INTERFACE "${UPDATER_CLI11_DIR}")
add_library(CLI11::CLI11 ALIAS UpdaterCli11)

# GoogleTest from Debian's sources, built with the cross compiler; the tests' find_package then
# finds these targets (GTestConfig.cmake here).
if(UPDATER_BUILD_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_CURRENT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    set(GTest_DIR "${CMAKE_CURRENT_LIST_DIR}" CACHE PATH "" FORCE)
endif()

# The NSIS installer (and the programs' hardening) in the Linux package's place.
set(UPDATER_PACKAGING "${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake")

# WinMM cannot make MIDI ports (JUCE's createNewDevice is for ALSA and CoreMIDI): no
# standalone simulated pedal here, only the one inside the updater's own process.
set(UPDATER_SYSTEM_MAKES_MIDI_PORTS OFF)
