#pragma once

#include "app/SystemHoldFollower.h"
#include "engine/UpdateFollowers.h"
#include "engine/UpdaterServices.h"
#include "images/ResourceFiles.h"
#include "log/LoggingServices.h"
#include "platform/PollSleeper.h"

#include <initializer_list>

class UpdateLog;
class MessageBoxes;

// The one place the programs wire the panel's services: the MIDI ports and boxes the program
// has, each request and answer (and each question asked) written to the log on its way, 1 ms
// polls, the images shipped with the program, and the update recorded once, in the program's
// UpdateState, then followed by one list: the log first, so that a line is written before the
// terminal shows it, then whoever the program names (tarq-update's terminal), the computer's
// hold after them (its line follows the terminal's line about the erasing; tellHold hears
// whether the computer could be held), and whoever joins later. The window, the
// simulated-pedal window and tarq-update differ only in what they hand in.
//
// The state is the program's, made before its log (which reads it to the last line) and kept
// after the wiring is gone; the wiring alone feeds it.
class UpdaterWiring final
{
public:
    UpdaterWiring (UpdateState& state, MidiPortLayer& midi, MessageBoxes& boxes, UpdateLog& log,
                   std::initializer_list<UpdateFollower*> alsoFollowing = {}, SystemHoldFollower::Tell tellHold = {});
    // A program that says the hold's lines its own way (tarq-update: no window, its terminal).
    UpdaterWiring (UpdateState& state, MidiPortLayer& midi, MessageBoxes& boxes, UpdateLog& log,
                   std::initializer_list<UpdateFollower*> alsoFollowing, SystemHoldFollower::Voice holdVoice);

    UpdaterServices services();

    // To join (or leave) while no panel reports.
    UpdateFollowers& followers() noexcept { return following; }

private:
    LoggingMidiPortLayer midi;
    LoggingMessageBoxes boxes;
    MillisecondPollSleeper poll;
    const ApplicationResourceFiles resources;
    SystemHoldFollower hold; // the computer held up while the pedal is written, in every program
    UpdateFollowers following;
};
