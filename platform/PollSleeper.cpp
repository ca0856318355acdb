#include "platform/PollSleeper.h"

namespace
{
class SystemPollTimer final : public PollTimer
{
public:
    Clock::time_point now() override { return Clock::now(); }
    bool waitForWake (std::chrono::milliseconds timeout) override
    {
        return replyStored.wait (static_cast<int> (timeout.count()));
    }
    void wake() override { replyStored.signal(); }
    void clearWake() override { replyStored.reset(); }

private:
    juce::WaitableEvent replyStored;
};
} // namespace

MillisecondPollSleeper::MillisecondPollSleeper() : MillisecondPollSleeper (std::make_unique<SystemPollTimer>()) {}

MillisecondPollSleeper::MillisecondPollSleeper (std::unique_ptr<PollTimer> t) : timer (std::move (t)) {}

void MillisecondPollSleeper::startWait()
{
    waiting = true;
    waitStart = timer->now();
    pollsInWait = 0;
}

void MillisecondPollSleeper::sleepOnePoll()
{
    using std::chrono::milliseconds;
    if (! waiting)
    {
        waitStart = timer->now();
        pollsInWait = 0;
    }
    const auto due = waitStart + milliseconds (++pollsInWait);

    // Whole milliseconds, rounded up: a timer that rounds a fraction down to 0 would make
    // every poll a spin. A wait that ends early without a wake just waits again.
    for (auto now = timer->now(); now < due; now = timer->now())
        if (timer->waitForWake (std::chrono::ceil<milliseconds> (due - now)))
            return;
}

void MillisecondPollSleeper::wake()
{
    timer->wake();
}

void MillisecondPollSleeper::clearWake()
{
    timer->clearWake();
}
