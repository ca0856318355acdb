// The pipe of the simulated pedal's byte link, as the kernel answers it when its reader has gone.

#include "platform/Pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace
{
std::atomic<int> brokenPipeSignals { 0 };
extern "C" void countBrokenPipe (int) { ++brokenPipeSignals; }

// The program's own handler stands for its default, which would end it.
TEST (BrokenPipe, a_write_with_no_reader_fails_and_the_signal_neither_arrives_nor_stays_pending)
{
    struct sigaction saved {}, counting {}, after {};
    counting.sa_handler = countBrokenPipe;
    sigemptyset (&counting.sa_mask);
    sigaction (SIGPIPE, &counting, &saved);
    brokenPipeSignals = 0;

    auto ends = pipes::open (4096);
    ASSERT_TRUE (ends.has_value());
    ends->read.reset();
    const std::uint8_t byte = 0xF0;
    EXPECT_EQ (ends->write->write (&byte, 1), -EPIPE);
    EXPECT_EQ (ends->write->write (&byte, 1), -EPIPE);

    EXPECT_EQ (brokenPipeSignals.load(), 0);
    sigset_t pending;
    sigpending (&pending);
    EXPECT_EQ (sigismember (&pending, SIGPIPE), 0);
    sigaction (SIGPIPE, &saved, &after);
    EXPECT_EQ (after.sa_handler, countBrokenPipe) << "the program's own handling is left as it was";
}
} // namespace
