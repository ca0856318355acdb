#include "platform/SystemWords.h"

std::string systemwords::logFolder() { return "$XDG_STATE_HOME/tarq-updater/ (else ~/.local/state/tarq-updater/)"; }
std::string systemwords::midiService() { return "ALSA sequencer"; }
std::string systemwords::noMidiService() { return "the ALSA sequencer could not be opened"; }
std::string systemwords::midiServiceStarts() { return "the snd-seq module loaded, the pedal connected"; }
std::string systemwords::noDisplay() { return "DISPLAY is not set or cannot be opened"; }

// What stops a program in a terminal.
std::string systemwords::stopRequests() { return "Ctrl-C (SIGINT) or SIGTERM"; }
