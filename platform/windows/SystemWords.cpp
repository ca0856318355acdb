#include "platform/SystemWords.h"

std::string systemwords::logFolder() { return "%LOCALAPPDATA%\\tarq-updater\\logs\\"; }
std::string systemwords::midiService() { return "Windows MIDI (WinMM)"; }
std::string systemwords::noMidiService() { return "Windows lists no MIDI device (WinMM)"; }
std::string systemwords::midiServiceStarts() { return "the MIDI interface plugged in and its driver installed"; }
std::string systemwords::noDisplay() { return "no desktop to show a window on"; }

// What stops a program in a terminal.
std::string systemwords::stopRequests() { return "Ctrl-C, Ctrl-Break or closing the console"; }
