// Closing a raw MIDI output whose card has been unplugged, against a stand-in that answers as
// the kernel does: every call fails with -ENODEV, and the close drains what was left for 10 s
// of its clock unless a signal is delivered to the very thread that closes.

#include "platform/ByteStreamOutput.h"
#include "platform/linux/RawMidiOutput.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace
{
enum class Ended
{
    notClosed,
    nothingToDrain, // the buffer was empty: the release does not wait
    bySignal,       // a signal was handled on the closing thread during the wait
    byClock,        // 10 s of the clock passed
    byGuard         // the test's own hang guard: never expected
};

long threadId() { return static_cast<long> (::syscall (SYS_gettid)); }

// The kernel's clock as the drain sees it: one byte in the pipe is one second gone. The test
// advances it; nothing else does.
struct DrainClock
{
    int ends[2] { -1, -1 };
    DrainClock() { EXPECT_EQ (::pipe (ends), 0); }
    ~DrainClock()
    {
        ::close (ends[0]);
        ::close (ends[1]);
    }
    void advanceSeconds (int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            EXPECT_EQ (::write (ends[1], "s", 1), 1);
    }
};

struct CloseRecord
{
    Ended ended = Ended::notClosed;
    long closingThread = 0;
    int secondsWaited = 0;
    int closes = 0;
};

class KernelRawMidi final : public RawMidiDevice
{
public:
    KernelRawMidi (DrainClock& c, CloseRecord& r, bool unplugged, std::size_t bytesLeft, int syscallsBeforeWait = 0)
        : clock (c), record (r), gone (unplugged), left (bytesLeft), before (syscallsBeforeWait)
    {
    }

    std::size_t bufferSize() const override { return 4096; }
    long write (const std::uint8_t*, std::size_t size) override { return gone ? -ENODEV : static_cast<long> (size); }
    int waitForRoom (int) override { return gone ? -ENODEV : 1; }
    long unsentBytes() override { return gone ? -ENODEV : static_cast<long> (left); }

    int drop() override
    {
        if (gone)
            return -ENODEV;
        left = 0;
        return 0;
    }

    void close() override
    {
        ++record.closes;
        record.closingThread = threadId();
        if (left == 0)
        {
            record.ended = Ended::nothingToDrain;
            return;
        }
        // Work before the wait, each call a point where a signal that came early is handled.
        for (int i = 0; i < before; ++i)
            ::poll (nullptr, 0, 0);

        constexpr int guardMs = 20'000; // a hang guard only: a wait that nothing ends fails here
        pollfd fd { clock.ends[0], POLLIN, 0 };
        while (record.secondsWaited < 10)
        {
            const int ready = ::poll (&fd, 1, guardMs);
            if (ready < 0 && errno == EINTR)
            {
                record.ended = Ended::bySignal;
                return;
            }
            if (ready <= 0)
            {
                record.ended = Ended::byGuard;
                return;
            }
            char second = 0;
            if (::read (clock.ends[0], &second, 1) == 1)
                ++record.secondsWaited;
        }
        record.ended = Ended::byClock;
    }

private:
    DrainClock& clock;
    CloseRecord& record;
    bool gone;
    std::size_t left;
    int before;
};

std::size_t entriesIn (const char* directory)
{
    std::size_t count = 0;
    if (DIR* d = ::opendir (directory))
    {
        while (::readdir (d) != nullptr)
            ++count;
        ::closedir (d);
    }
    return count;
}

std::size_t timerLines()
{
    std::ifstream timers ("/proc/self/timers");
    std::size_t count = 0;
    for (std::string line; std::getline (timers, line);)
        ++count;
    return count;
}

bool anySignalPending()
{
    sigset_t pending;
    sigpending (&pending);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        if (sigismember (&pending, s) == 1)
            return true;
    return false;
}

TEST (KernelStandIn, left_to_itself_the_close_of_an_unplugged_card_drains_for_10_s_of_its_clock)
{
    DrainClock clock;
    CloseRecord record;
    KernelRawMidi device (clock, record, true, 1200);
    EXPECT_EQ (device.drop(), -ENODEV);
    clock.advanceSeconds (10);
    device.close();
    EXPECT_EQ (record.ended, Ended::byClock);
    EXPECT_EQ (record.secondsWaited, 10);
}

struct CloseCase
{
    const char* name;
    bool unplugged;
    std::size_t bytesLeft;
    bool threadBlocksAllSignals;
    Ended expected;
};

class UnpluggedClose : public ::testing::TestWithParam<CloseCase>
{
};

// The stream is destroyed on a thread of its own only to give it the signal mask of the case;
// the thread is joined before anything is looked at.
TEST_P (UnpluggedClose, the_stream_closes_at_once_on_its_callers_thread_and_leaves_nothing_behind)
{
    const auto& c = GetParam();
    DrainClock clock;
    CloseRecord record;
    // A sanitizer may start a thread of its own when the program makes its first one: one made
    // and joined first keeps that thread out of the count.
    std::thread ([] {}).join();
    const auto threadsBefore = entriesIn ("/proc/self/task");
    const auto timersBefore = timerLines();

    long caller = 0;
    bool pendingAfter = true;
    std::thread closer ([&] {
        if (c.threadBlocksAllSignals)
        {
            sigset_t all;
            sigfillset (&all);
            pthread_sigmask (SIG_BLOCK, &all, nullptr);
        }
        caller = threadId();
        auto stream = rawMidiOutputStream (std::make_unique<KernelRawMidi> (clock, record, c.unplugged, c.bytesLeft));
        stream.reset();
        pendingAfter = anySignalPending();
    });
    closer.join();

    EXPECT_EQ (record.ended, c.expected);
    EXPECT_EQ (record.secondsWaited, 0) << "the clock never moved: only a signal could end the wait";
    EXPECT_EQ (record.closes, 1);
    EXPECT_EQ (record.closingThread, caller);
    EXPECT_FALSE (pendingAfter) << "no wake-up left pending for the caller";
    EXPECT_EQ (entriesIn ("/proc/self/task"), threadsBefore) << "no thread left in a close";
    EXPECT_EQ (timerLines(), timersBefore) << "no timer left running";
}

INSTANTIATE_TEST_SUITE_P (
    Table, UnpluggedClose,
    ::testing::Values (CloseCase { "unplugged_mid_packet", true, 1200, false, Ended::bySignal },
                       CloseCase { "unplugged_mid_packet_on_a_thread_blocking_signals", true, 1200, true, Ended::bySignal },
                       CloseCase { "unplugged_with_the_buffer_empty", true, 0, false, Ended::nothingToDrain },
                       CloseCase { "plugged_in_with_bytes_left", false, 1200, false, Ended::nothingToDrain }),
    [] (const auto& instance) { return std::string (instance.param.name); });

// An update that meets an unplugged card: the failed send lets the device go there and then,
// before the port is destroyed, so nothing closed later (the kernel at exit included) waits.
TEST (UnpluggedPort, a_send_that_finds_the_card_gone_closes_the_device_before_returning)
{
    DrainClock clock;
    CloseRecord record;
    StreamMidiOutPort port (rawMidiOutputStream (std::make_unique<KernelRawMidi> (clock, record, true, 3000)));
    const std::uint8_t body[] = { 0x7D, 0x01, 0x02 };

    EXPECT_FALSE (port.sendSysEx (body, static_cast<int> (sizeof body)).left);

    EXPECT_EQ (record.ended, Ended::bySignal);
    EXPECT_EQ (record.closingThread, threadId());
    EXPECT_FALSE (port.sendSysEx (body, static_cast<int> (sizeof body)).left) << "a closed device stays failed";
    EXPECT_EQ (record.closes, 1);
}

// However much the close does before it begins to wait (a signal then is handled and gone),
// the wait still ends on a signal.
TEST (UnpluggedClose, the_wait_ends_on_a_signal_wherever_the_close_begins_to_wait)
{
    for (unsigned seed = 1; seed <= 60; ++seed)
    {
        std::mt19937 random (seed);
        const int before = std::uniform_int_distribution<int> (0, 400) (random);
        DrainClock clock;
        CloseRecord record;
        rawMidiOutputStream (std::make_unique<KernelRawMidi> (clock, record, true, 700, before)).reset();
        ASSERT_EQ (record.ended, Ended::bySignal) << "seed " << seed << " (" << before << " calls before the wait)";
    }
}
} // namespace
