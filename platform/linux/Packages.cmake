# What the Linux build takes from Debian's packages.
find_package(JUCE CONFIG REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(X11 REQUIRED)

# What this system has that not every system does, said once: the build, the simulated pedal and
# the test lists (tests/CMakeLists.txt) follow it.
#   pipes           a pipe one thread waits on while another wakes it (platform/Pipe.h, in the Pipes library)
#   posix           POSIX calls for the tests' fixtures: FIFOs, symlinks, guard pages, signals
#   dev-full        /dev/full, a device that every write fails on as on a full disk (not POSIX's)
#   xdg             the log folder follows $XDG_STATE_HOME
#   midi-ports      a program can offer MIDI ports of its own (the standalone simulated pedal)
#   x11             the programs' windows are the X display's own (the display tests drive them with X tools)
#   debian-package  the build makes a Debian package (platform/linux/Packaging.cmake)
#   logind          logind keeps the computer up while the pedal is written (the tests model it on a private bus)
set(UPDATER_SYSTEM_HAS pipes posix dev-full xdg midi-ports x11 debian-package logind)
