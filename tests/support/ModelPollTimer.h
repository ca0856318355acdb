#pragma once

#include "platform/PollSleeper.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The system's clock and wait as a model: time moves only inside a wait, by as much as the
// model's timer gives. A coarse timer (Windows' 15.6 ms tick when it does not honour a 1 ms
// resolution) ends every wait no sooner than its tick; a wake stored by another thread ends the
// wait in progress at the moment it came (the model takes it as coming at the current time).
class ModelPollTimer final : public PollTimer
{
public:
    using Duration = std::chrono::microseconds;
    // How long a wait asked for `asked` lasts when no wake comes.
    using Timer = std::function<Duration (std::chrono::milliseconds asked)>;

    static Timer exact()
    {
        return [] (std::chrono::milliseconds asked) { return Duration (asked); };
    }
    static Timer coarse (Duration tick = Duration (15600))
    {
        return [tick] (std::chrono::milliseconds asked) { return std::max<Duration> (asked, tick); };
    }

    explicit ModelPollTimer (Timer t) : timer (std::move (t)) {}

    Clock::time_point now() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        return at;
    }

    bool waitForWake (std::chrono::milliseconds timeout) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        asked.push_back (timeout);
        const auto end = at + timer (timeout);
        if (wakeAt && *wakeAt <= end)
        {
            at = std::max (at, *wakeAt);
            wakeAt.reset();
            return true;
        }
        at = end;
        return false;
    }

    void wake() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        wakeAt = at;
    }

    void clearWake() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        wakeAt.reset();
    }

    // A wake that will come at that time, as if another thread stored a reply then.
    void wakeLater (Clock::time_point when)
    {
        const std::lock_guard<std::mutex> guard (lock);
        wakeAt = when;
    }

    void advance (Duration d)
    {
        const std::lock_guard<std::mutex> guard (lock);
        at += d;
    }

    // Every timeout the sleeper asked the system for, in order.
    std::vector<std::chrono::milliseconds> timeoutsAsked() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return asked;
    }

private:
    mutable std::mutex lock;
    Timer timer;
    Clock::time_point at {}; // the model's epoch
    std::optional<Clock::time_point> wakeAt;
    std::vector<std::chrono::milliseconds> asked;
};
