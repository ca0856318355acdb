#pragma once

#include <juce_core/juce_core.h>

// One poll of the wait for a reply. The update thread counts its waits in polls, not on a
// clock, so a limit of 30000 polls lasts at least 30 s in the application and takes no time
// at all under a test that counts them. A poll ends early when a reply is stored, so an
// answer is noticed when it comes and not at the next millisecond.
class PollSleeper
{
public:
    virtual ~PollSleeper() = default;

    // Called on the update thread between two looks at the reply status: waits at most one
    // millisecond, less when wake() comes first.
    virtual void sleepOnePoll() = 0;

    // Called on the MIDI input thread once a reply has been stored. Cheap, and never blocks
    // that thread for longer than a waiting poll takes to notice.
    virtual void wake() = 0;

    // Called on the update thread before a request leaves, so that a wake meant for an
    // earlier reply does not cut short a poll of this wait.
    virtual void clearWake() = 0;
};

class MillisecondPollSleeper final : public PollSleeper
{
public:
    void sleepOnePoll() override;
    void wake() override;
    void clearWake() override;

private:
    juce::WaitableEvent replyStored;
};
