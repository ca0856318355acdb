#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>

// One poll of the wait for a reply. The update thread counts its waits in polls of 1 ms, so a
// limit of 30000 polls lasts 30 s in the application and takes no time at all under a test that
// counts them. A poll ends early when a reply is stored, so an answer is noticed when it comes
// and not at the next millisecond.
class PollSleeper
{
public:
    virtual ~PollSleeper() = default;

    // Called on the update thread as a wait begins, after its request has left: the polls that
    // follow end at their own millisecond from here (the first at 1 ms, the n-th at n ms).
    // A sleeper whose polls take no time has no clock to start.
    virtual void startWait() {}

    // Called on the update thread between two looks at the reply status: waits until this
    // poll's millisecond of the wait, less when wake() comes first.
    virtual void sleepOnePoll() = 0;

    // Called on the MIDI input thread once a reply has been stored. Cheap, and never blocks
    // that thread for longer than a waiting poll takes to notice.
    virtual void wake() = 0;

    // Called on the update thread before a request leaves, so that a wake meant for an
    // earlier reply does not cut short a poll of this wait.
    virtual void clearWake() = 0;
};

// The steady clock and the blocking wait for a wake, as the system gives them. A wait may end
// late (a system timer coarsened to 15.6 ms) or, rarely, early without a wake.
class PollTimer
{
public:
    using Clock = std::chrono::steady_clock;

    virtual ~PollTimer() = default;
    virtual Clock::time_point now() = 0;
    // Blocks for about `timeout`, or until wake(); true when woken (and the wake is used up).
    virtual bool waitForWake (std::chrono::milliseconds timeout) = 0;
    virtual void wake() = 0;
    virtual void clearWake() = 0;
};

// Polls of a millisecond on the steady clock. Within a wait each poll ends at its own
// millisecond from the start of the wait, not one millisecond after it began: a wake that
// comes late (a coarse system timer, a busy machine) is caught up by the polls after it, whose
// time has already come, so 1000 polls last 1000 ms however coarse the timer. Polls outside a
// wait that was started (startWait) each last a millisecond from their own beginning.
class MillisecondPollSleeper final : public PollSleeper
{
public:
    MillisecondPollSleeper();                                   // the system's clock and wait
    explicit MillisecondPollSleeper (std::unique_ptr<PollTimer> timer);

    void startWait() override;
    void sleepOnePoll() override;
    void wake() override;
    void clearWake() override;

private:
    std::unique_ptr<PollTimer> timer;
    bool waiting = false; // a wait was started: the polls count from its start
    PollTimer::Clock::time_point waitStart;
    long pollsInWait = 0;
};
