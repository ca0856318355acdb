# What the Linux build takes from Debian's packages.
find_package(JUCE CONFIG REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(X11 REQUIRED)

# The Debian package and what it installs.
set(UPDATER_PACKAGING "${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake")

# A program can offer MIDI ports of its own (the standalone simulated pedal's).
set(UPDATER_SYSTEM_MAKES_MIDI_PORTS ON)
