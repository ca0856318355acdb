#include "platform/SystemWords.h"

std::string systemwords::logFolder() { return "$XDG_STATE_HOME/tarq-updater/ (else ~/.local/state/tarq-updater/)"; }
std::string systemwords::midiService() { return "ALSA sequencer"; }
std::string systemwords::noMidiService() { return "the ALSA sequencer could not be opened"; }
std::string systemwords::midiServiceStarts() { return "the snd-seq module loaded, the pedal connected"; }
std::string systemwords::noDisplay() { return "DISPLAY is not set or cannot be opened"; }

// What stops a program in a terminal.
std::string systemwords::stopRequests() { return "Ctrl-C (SIGINT) or SIGTERM"; }

// The hold is one logind block lock on sleep, shutdown, idle and the lid switch, for every
// program alike; logind has no lock on the end of a session.
std::string systemwords::computerHeld (bool)
{
    return "the computer is kept awake until the update ends: sleep, idle suspend, shutdown and a closed lid wait "
           "for it; a logout does not: do not log out until the update ends";
}
std::string systemwords::computerNotHeld (const std::string& why, bool)
{
    return "the computer could not be kept awake (" + why
           + "): do not let it sleep, shut down or log out until the update ends";
}
std::string systemwords::holdHelp (bool)
{
    return "From the first erase until the update ends, however it ends, a logind inhibitor lock keeps sleep, "
           "shutdown, idle suspend and the lid switch waiting (systemd-inhibit --list names the updater). A logout "
           "is not held: do not log out until the update ends.";
}
