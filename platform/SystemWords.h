#pragma once

#include <string>

// The words this system uses for its own things, for the programs' help texts, lines and boxes:
// the programs say them, each system's folder says what they are.
namespace systemwords
{
// Where the updater's logs go, as a user of this system writes it
// (on Linux: "$XDG_STATE_HOME/tarq-updater/ (else ~/.local/state/tarq-updater/)").
std::string logFolder();

// The MIDI service by its own name (on Linux: "ALSA sequencer").
std::string midiService();

// What "no MIDI service" means here, as one clause (on Linux: "the ALSA sequencer could not be
// opened").
std::string noMidiService();

// What brings the MIDI service up, for the box that says there is none (on Linux: "the snd-seq
// module loaded, the pedal connected").
std::string midiServiceStarts();

// Why a window program finds no display (on Linux: "DISPLAY is not set or cannot be opened").
std::string noDisplay();

// What asks a program in a terminal to stop, named as a user of this system knows it (on Linux:
// "Ctrl-C (SIGINT) or SIGTERM").
std::string stopRequests();

// The computer's hold (SystemHold): what this system's hold really keeps off while the pedal is
// written, and what a person must still leave alone. hasWindow: the program has a window of its
// own, which asks the person before the session ends; a terminal program has none.

// The line said as the writing begins, once the hold is taken.
std::string computerHeld (bool hasWindow);
// The line when the system gave no hold, with its reason (already made safe to show).
std::string computerNotHeld (const std::string& why, bool hasWindow);
// The help texts' paragraph on the hold, one line of prose.
std::string holdHelp (bool hasWindow);
} // namespace systemwords
