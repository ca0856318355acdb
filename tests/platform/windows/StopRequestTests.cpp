// The console's events as Windows delivers them: GenerateConsoleCtrlEvent reaches every handler
// of the processes on the console, on a thread the system starts, last added first; a handler
// that declines passes the event on, and the last one (the system's) ends the process. The test
// runs on a console of its own, and a handler added before the program's stands for the
// system's: what reaches it would have ended the program.

#include "platform/StopRequests.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
std::atomic<int> declinedInterrupts { 0 };

BOOL WINAPI standInForTheSystem (DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        ++declinedInterrupts;
    return TRUE;
}

class ConsoleEvents : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A console of this process alone, so that the events reach no other program; the
        // standard handles stay where the test's output goes.
        const HANDLE in = ::GetStdHandle (STD_INPUT_HANDLE);
        const HANDLE out = ::GetStdHandle (STD_OUTPUT_HANDLE);
        const HANDLE err = ::GetStdHandle (STD_ERROR_HANDLE);
        ::FreeConsole();
        consoleMade = ::AllocConsole() != FALSE;
        ::SetStdHandle (STD_INPUT_HANDLE, in);
        ::SetStdHandle (STD_OUTPUT_HANDLE, out);
        ::SetStdHandle (STD_ERROR_HANDLE, err);
        ::SetConsoleCtrlHandler (nullptr, FALSE); // Ctrl-C is not ignored in this process
        ::SetConsoleCtrlHandler (standInForTheSystem, TRUE);
    }

    void SetUp() override { ASSERT_TRUE (consoleMade) << "no console could be made for the test"; }

    // Sends the event and waits for it to be handled: `seen` true, or the stand-in reached.
    // True when the program's handler took it, false when it went on to the system's.
    static bool send (DWORD event, const std::function<bool()>& seen)
    {
        const int declinedBefore = declinedInterrupts.load();
        EXPECT_TRUE (::GenerateConsoleCtrlEvent (event, 0));
        // The system's thread runs the handlers in its own time; this waits for what it does.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (! seen() && declinedInterrupts.load() == declinedBefore)
        {
            if (std::chrono::steady_clock::now() > giveUp)
            {
                ADD_FAILURE() << "the console event was never handled";
                return false;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return declinedInterrupts.load() == declinedBefore;
    }

    static inline bool consoleMade = false;
};

// Ctrl-C is counted as the interrupt it is on Linux (SIGINT); two that the program has not
// looked at let the next end it. (Wine generates no Ctrl-Break for a whole console, so that
// event, handled as Ctrl-C is, is not sent here.)
TEST_F (ConsoleEvents, ctrl_c_is_counted_and_only_unheard_ones_past_the_limit_end_the_program)
{
    stoprequests::Counted counts;
    counts.interruptLimit = 2;
    stoprequests::install (counts);

    EXPECT_TRUE (send (CTRL_C_EVENT, [&] { return counts.interrupts.load() == 1; }));
    EXPECT_TRUE (counts.any.load());
    counts.interruptsHeard = 1;

    EXPECT_TRUE (send (CTRL_C_EVENT, [&] { return counts.interrupts.load() == 2; })) << "the first was heard";
    EXPECT_TRUE (send (CTRL_C_EVENT, [&] { return counts.interrupts.load() == 3; }));
    EXPECT_EQ (counts.terminations.load(), 0);

    EXPECT_FALSE (send (CTRL_C_EVENT, [&] { return counts.interrupts.load() == 4; }))
        << "two unheard: the next ends the program";
    EXPECT_EQ (counts.interrupts.load(), 3);
}

struct FlagCase
{
    const char* name;
    stoprequests::Again again;
    DWORD event;
    bool secondEnds;
};

class ConsoleEventFlag : public ConsoleEvents, public ::testing::WithParamInterface<FlagCase>
{
};

TEST_P (ConsoleEventFlag, an_interrupt_sets_the_flag_and_the_second_ends_the_program_only_when_asked)
{
    const auto& c = GetParam();
    std::atomic<bool> requested { false };
    stoprequests::install (requested, c.again);

    EXPECT_TRUE (send (c.event, [&] { return requested.load(); }));
    requested = false;
    EXPECT_EQ (send (c.event, [&] { return requested.load(); }), ! c.secondEnds);
    EXPECT_EQ (requested.load(), ! c.secondEnds);

    // Installed again, the count starts afresh.
    requested = false;
    stoprequests::install (requested, c.again);
    EXPECT_TRUE (send (c.event, [&] { return requested.load(); }));
}

INSTANTIATE_TEST_SUITE_P (
    Table, ConsoleEventFlag,
    ::testing::Values (FlagCase { "ctrl_c_twice_ends", stoprequests::Again::endsTheProgram, CTRL_C_EVENT, true },
                       FlagCase { "ctrl_c_again_sets_the_flag", stoprequests::Again::setsTheFlag, CTRL_C_EVENT, false }),
    [] (const auto& instance) { return std::string (instance.param.name); });
} // namespace
