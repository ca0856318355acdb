#pragma once

#include "engine/UpdateObserver.h"
#include "platform/SystemHold.h"

#include <functional>
#include <memory>
#include <mutex>

class UpdateLog;

// Follows the update to hold the computer up while the pedal is written: from the first erase
// (taken before the erase request leaves) to the update's ending, whatever the ending, and no
// longer than the follower lives. Whether the computer is held is said once per update, in the
// log and to tell (tarq-update's terminal), as the writing begins. The system's hold answers
// within a few seconds whatever the system does, so the update thread waits no longer on it.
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

    // Update thread.
    void phaseStarted (UpdatePhase phase, int region) override;
    void progressed (std::int32_t, std::int32_t) override {}
    void packetSent (std::uint32_t, int) override {}
    void waitBegan (const UpdateWait&) override {}
    // Update thread, or the message thread.
    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override;
    void imageChecked (const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void requestRefused (UpdatePhase, int) override {}
    void identityRefused (int) override {}
    // The ending that follows a failed output lets go.
    void outputFailed (const PortFailure&) override {}

private:
    const std::unique_ptr<SystemHold> hold;
    UpdateLog& log;
    const Tell tell;
    std::mutex lock;
    bool writing = false; // from the first erase to the ending
    bool held = false;
};
