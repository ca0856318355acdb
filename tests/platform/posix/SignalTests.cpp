// Signals as the kernel delivers them: raise() runs the handler before it returns, so nothing
// here waits on a clock.

#include "platform/StopRequests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace
{
bool handledBy (int number, void (*handler) (int))
{
    struct sigaction now {};
    sigaction (number, nullptr, &now);
    return now.sa_handler == handler;
}

// Puts the test process's own handling of these signals back, whatever a test installed.
class SavedSignals : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < std::size (numbers); ++i)
            sigaction (numbers[i], nullptr, &saved[i]);
    }
    void TearDown() override
    {
        for (std::size_t i = 0; i < std::size (numbers); ++i)
            sigaction (numbers[i], &saved[i], nullptr);
    }

    static constexpr int numbers[] = { SIGINT, SIGTERM, SIGHUP };
    struct sigaction saved[std::size (numbers)] {};
};

struct StopCase
{
    const char* name;
    stoprequests::Again again;
    int first;
    bool defaultAfterwards; // the next one of that kind ends the program
};

class StopRequests : public SavedSignals, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P (StopRequests, a_signal_sets_the_flag_and_only_its_own_kind_returns_to_the_default)
{
    const auto& c = GetParam();
    const int other = c.first == SIGINT ? SIGTERM : SIGINT;
    std::atomic<bool> requested { false };
    stoprequests::install (requested, c.again);
    ASSERT_FALSE (handledBy (c.first, SIG_DFL));

    std::raise (c.first);

    EXPECT_TRUE (requested.load());
    EXPECT_EQ (handledBy (c.first, SIG_DFL), c.defaultAfterwards);
    EXPECT_FALSE (handledBy (other, SIG_DFL)) << "the other kind is still a request";

    requested = false;
    std::raise (other);
    EXPECT_TRUE (requested.load());
    if (! c.defaultAfterwards)
    {
        requested = false;
        std::raise (c.first);
        EXPECT_TRUE (requested.load()) << "every request sets the flag again";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, StopRequests,
    ::testing::Values (StopCase { "ctrl_c_twice_ends", stoprequests::Again::endsTheProgram, SIGINT, true },
                       StopCase { "term_twice_ends", stoprequests::Again::endsTheProgram, SIGTERM, true },
                       StopCase { "ctrl_c_again_sets_the_flag", stoprequests::Again::setsTheFlag, SIGINT, false },
                       StopCase { "term_again_sets_the_flag", stoprequests::Again::setsTheFlag, SIGTERM, false }),
    [] (const auto& instance) { return std::string (instance.param.name); });

using CountedStopRequests = SavedSignals;

// Each request is counted by its kind. Ctrl-C ends the program only when the program has not
// looked at the last ones (it may be stuck); SIGTERM's second ends it as before.
TEST_F (CountedStopRequests, each_request_is_counted_and_only_unheard_ones_past_the_limit_end_the_program)
{
    stoprequests::Counted counts;
    counts.interruptLimit = 2;
    counts.terminationLimit = 1;
    stoprequests::install (counts);

    std::raise (SIGINT);
    EXPECT_EQ (counts.interrupts.load(), 1);
    EXPECT_TRUE (counts.any.load());
    EXPECT_FALSE (handledBy (SIGINT, SIG_DFL)) << "one Ctrl-C is only counted";
    counts.interruptsHeard = 1;

    std::raise (SIGINT);
    EXPECT_EQ (counts.interrupts.load(), 2);
    EXPECT_FALSE (handledBy (SIGINT, SIG_DFL)) << "the first was heard: one is unheard";

    std::raise (SIGINT);
    EXPECT_EQ (counts.interrupts.load(), 3);
    EXPECT_TRUE (handledBy (SIGINT, SIG_DFL)) << "two unheard: the next ends the program";
    EXPECT_FALSE (handledBy (SIGTERM, SIG_DFL));
    EXPECT_EQ (counts.terminations.load(), 0);

    std::raise (SIGTERM);
    EXPECT_EQ (counts.terminations.load(), 1);
    EXPECT_TRUE (handledBy (SIGTERM, SIG_DFL));
    EXPECT_EQ (counts.interrupts.load(), 3);
}

// A closed terminal is counted, never ends the program by itself (no one is left to press
// anything twice), and counts as a request for what weighs "any".
TEST_F (CountedStopRequests, a_closed_terminal_is_counted_and_never_ends_the_program)
{
    stoprequests::Counted counts;
    stoprequests::install (counts);

    for (int n = 1; n <= 3; ++n)
    {
        std::raise (SIGHUP);
        EXPECT_EQ (counts.hangups.load(), n);
        EXPECT_FALSE (handledBy (SIGHUP, SIG_DFL)) << "hang-up " << n;
    }
    EXPECT_TRUE (counts.any.load());
    EXPECT_EQ (counts.interrupts.load(), 0);
    EXPECT_EQ (counts.terminations.load(), 0);
    EXPECT_FALSE (handledBy (SIGTERM, SIG_DFL));
}
} // namespace
