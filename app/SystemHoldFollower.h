#pragma once

#include "engine/UpdateFollowers.h"
#include "platform/SystemHold.h"

#include <functional>
#include <memory>
#include <mutex>

class UpdateLog;

// Follows the update to hold the computer up while the pedal is written: from the first erase
// (taken before the erase request leaves) to the update's ending, whatever the ending, and no
// longer than the follower lives. What the system's hold keeps off, and what it does not, is
// said once per update in the system's own words, in the log and to tell (tarq-update's
// terminal), as the writing begins. The system's hold answers within a few seconds whatever
// the system does, so the update thread waits no longer on it.
//
// What the hold cannot refuse is recorded as it happens: the computer going to sleep while the
// pedal is written (in the log at once, and in the update's state, whose next step then says
// so), and the end of the session, after which the log is closed and the program ends. Whether
// the pedal is being written is read from the update's state.
class SystemHoldFollower final : public UpdateFollower
{
public:
    using Tell = std::function<void (const juce::String& line)>;

    // How the program says the hold's lines.
    struct Voice
    {
        Tell tell;       // in turn with the program's other lines
        Tell tellAtOnce; // now, on the calling thread: the session's end, the last line printed
        bool hasWindow = true;  // the program has a window of its own (tarq-update has none)
        int sessionEndCode = 0; // the exit code of a program ended by the end of the session
    };

    SystemHoldFollower (std::unique_ptr<SystemHold> hold, UpdateState& state, UpdateLog& log, Tell tell = {});
    SystemHoldFollower (std::unique_ptr<SystemHold> hold, UpdateState& state, UpdateLog& log, Voice voice);
    ~SystemHoldFollower() override; // lets go of a hold still taken

    // The words the system shows for the hold.
    static SystemHold::Words words();
    static juce::String heldText (bool hasWindow = true);
    static juce::String notHeldText (const juce::String& why, bool hasWindow = true);
    // Said at once when the computer goes to sleep while the pedal is written.
    static juce::String suspendingText();
    // The session's end, before the program ends.
    static juce::String sessionEndedText (bool writing);

    // Update thread.
    void phaseStarted (UpdatePhase phase, int region) override;
    void progressed (std::int32_t, std::int32_t) override {}
    void packetSent (std::uint32_t, int) override {}
    void waitBegan (const UpdateWait&) override {}
    // Update thread, or the message thread.
    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override;
    void imageChecked (const juce::String&, const juce::String&, const juce::String&, bool) override {}
    // The ending that follows a failed output lets go.
    void outputFailed (const PortFailure&) override {}

private:
    // The hold's thread.
    void suspending();
    int sessionEnding();
    void say (const juce::String& line);

    std::unique_ptr<SystemHold> hold;
    UpdateState& state;
    UpdateLog& log;
    const Voice voice;
    std::mutex lock;
    bool asked = false; // the system was asked for its hold in this update
    bool held = false;
};
