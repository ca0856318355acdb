// The application's poll against a model of the system's clock and wait: a timer that keeps
// 1 ms, one that Windows has coarsened to its 15.6 ms tick, one that wakes early, one that wakes
// late by a different amount each time. Time is the model's alone.

#include "platform/PollSleeper.h"
#include "tests/support/ModelPollTimer.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using std::chrono::microseconds;
using std::chrono::milliseconds;
using TimePoint = PollTimer::Clock::time_point;

struct Sleeper
{
    explicit Sleeper (ModelPollTimer::Timer t)
    {
        auto owned = std::make_unique<ModelPollTimer> (std::move (t));
        timer = owned.get();
        sleeper = std::make_unique<MillisecondPollSleeper> (std::move (owned));
    }

    microseconds since (TimePoint start) const { return std::chrono::duration_cast<microseconds> (timer->now() - start); }

    ModelPollTimer* timer;
    std::unique_ptr<MillisecondPollSleeper> sleeper;
};

TEST (PollSleeper, a_thousand_polls_on_a_timer_coarsened_to_its_tick_last_a_thousand_milliseconds)
{
    Sleeper s (ModelPollTimer::coarse (microseconds (15600)));
    const auto start = s.timer->now();
    s.sleeper->startWait();
    for (int i = 0; i < 1000; ++i)
        s.sleeper->sleepOnePoll();

    // Not 15.6 s: the polls after a late wake have had their millisecond and end at once.
    EXPECT_GE (s.since (start), milliseconds (1000));
    EXPECT_LT (s.since (start), microseconds (1015600));
}

struct TimerCase
{
    const char* name;
    ModelPollTimer::Timer timer;
    microseconds latest; // the most a wait's end may trail the last poll's millisecond
};

class PollSleeperTimers : public ::testing::TestWithParam<TimerCase>
{
};

// Every poll ends at or after its own millisecond of the wait (never before: no spin through
// the wait), the wait ends no later than the timer makes it, and the system is never asked
// for a wait of nothing (which would make a poll a spin).
TEST_P (PollSleeperTimers, each_poll_ends_at_its_own_millisecond_of_the_wait_and_never_before)
{
    const auto& c = GetParam();
    Sleeper s (c.timer);
    s.timer->advance (microseconds (123)); // a start that is not on a millisecond
    const auto start = s.timer->now();
    s.sleeper->startWait();
    for (int poll = 1; poll <= 1000; ++poll)
    {
        s.sleeper->sleepOnePoll();
        ASSERT_GE (s.since (start), milliseconds (poll)) << "poll " << poll;
    }
    EXPECT_LE (s.since (start), milliseconds (1000) + c.latest);
    for (const auto asked : s.timer->timeoutsAsked())
        ASSERT_GE (asked, milliseconds (1));
}

INSTANTIATE_TEST_SUITE_P (
    Table, PollSleeperTimers,
    ::testing::Values (
        TimerCase { "exact", ModelPollTimer::exact(), microseconds (0) },
        TimerCase { "coarse_tick", ModelPollTimer::coarse(), microseconds (15600) },
        TimerCase { "wakes_at_half_the_time",
                    [] (milliseconds asked) { return microseconds (asked) / 2; }, microseconds (0) },
        TimerCase { "late_by_a_millisecond_and_a_half",
                    [] (milliseconds asked) { return microseconds (asked) + microseconds (1500); }, microseconds (2500) }),
    [] (const auto& instance) { return std::string (instance.param.name); });

// Late by a different amount each time (a busy machine): the polls still keep the wait's
// milliseconds, and the wait ends within one lateness of its last.
TEST (PollSleeper, waits_late_by_chance_still_keep_every_poll_to_its_millisecond)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        std::mt19937 random (seed);
        std::uniform_int_distribution<int> lateness (0, 20000);
        Sleeper s ([&] (milliseconds asked) { return microseconds (asked) + microseconds (lateness (random)); });
        const auto start = s.timer->now();
        s.sleeper->startWait();
        const int polls = 200 + static_cast<int> (seed) * 37;
        for (int poll = 1; poll <= polls; ++poll)
        {
            s.sleeper->sleepOnePoll();
            ASSERT_GE (s.since (start), milliseconds (poll)) << "poll " << poll;
        }
        EXPECT_LE (s.since (start), milliseconds (polls + 21));
    }
}

struct WakeCase
{
    const char* name;
    ModelPollTimer::Timer timer;
};

class PollSleeperWakes : public ::testing::TestWithParam<WakeCase>
{
};

// A reply stored while a poll waits ends that poll when it comes, neither at the poll's
// millisecond nor at the coarse timer's next tick.
TEST_P (PollSleeperWakes, a_wake_ends_the_poll_in_progress_when_it_comes)
{
    Sleeper s (GetParam().timer);
    const auto start = s.timer->now();
    s.sleeper->startWait();
    const auto wakeAt = start + microseconds (300400);
    s.timer->wakeLater (wakeAt);

    int polls = 0;
    while (s.timer->now() < wakeAt && polls < 1000)
    {
        s.sleeper->sleepOnePoll();
        ++polls;
    }
    EXPECT_EQ (s.timer->now(), wakeAt);
    EXPECT_LE (polls, 301);
}

INSTANTIATE_TEST_SUITE_P (Table, PollSleeperWakes,
                          ::testing::Values (WakeCase { "exact", ModelPollTimer::exact() },
                                             WakeCase { "coarse_tick", ModelPollTimer::coarse() }),
                          [] (const auto& instance) { return std::string (instance.param.name); });

TEST (PollSleeper, a_wake_cleared_before_the_request_leaves_does_not_cut_the_next_poll_short)
{
    Sleeper s (ModelPollTimer::exact());
    s.sleeper->wake(); // the answer to an earlier request
    s.sleeper->clearWake();
    const auto start = s.timer->now();
    s.sleeper->startWait();
    s.sleeper->sleepOnePoll();
    EXPECT_EQ (s.since (start), milliseconds (1));
}

// The time a request takes to leave (seconds for a packet on a slow link) lies between two
// waits: the next wait's polls count from its own start, or they would all be due at once.
TEST (PollSleeper, a_wait_counts_from_its_own_start_not_from_the_wait_before)
{
    Sleeper s (ModelPollTimer::exact());
    s.sleeper->startWait();
    for (int i = 0; i < 10; ++i)
        s.sleeper->sleepOnePoll();
    s.timer->advance (milliseconds (1300));

    const auto start = s.timer->now();
    s.sleeper->startWait();
    s.sleeper->sleepOnePoll();
    EXPECT_EQ (s.since (start), milliseconds (1));

    // Polls with no wait started last a millisecond each, from their own beginning.
    Sleeper unstarted (ModelPollTimer::exact());
    unstarted.sleeper->sleepOnePoll();
    unstarted.timer->advance (milliseconds (50));
    const auto before = unstarted.timer->now();
    unstarted.sleeper->sleepOnePoll();
    EXPECT_EQ (unstarted.since (before), milliseconds (1));
}
} // namespace
