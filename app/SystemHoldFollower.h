#pragma once

#include "engine/UpdateObserver.h"
#include "platform/SystemHold.h"

#include <functional>
#include <memory>

class UpdateLog;

// Follows the update to hold the computer up while the pedal is written: from the first erase
// to the update's ending, whatever the ending, and no longer than the follower lives. The
// hold is taken and let go on the message thread (the system's calls may take a moment, and
// on some systems the hold belongs to the thread that took it); the update never waits on it.
// Whether the computer is held is said once per update, in the log and to tell (tarq-update's
// terminal), as the writing begins.
class SystemHoldFollower final : public UpdateObserver
{
public:
    using Tell = std::function<void (const juce::String& line)>;

    SystemHoldFollower (std::unique_ptr<SystemHold> hold, UpdateLog& log, Tell tell = {});
    ~SystemHoldFollower() override; // lets go of a hold still taken

    // The words the system shows for the hold.
    static SystemHold::Words words();
    static juce::String heldText();
    static juce::String notHeldText (const juce::String& why);

    // Update thread (or the message thread).
    void phaseStarted (UpdatePhase phase, int region) override;
    void progressed (std::int32_t, std::int32_t) override {}
    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override;

private:
    struct State;
    // Shared with the calls posted to the message thread, which find it gone once the follower is.
    std::shared_ptr<State> state;
};
