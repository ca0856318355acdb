// The pedal's end of a byte link, read straight from a pipe: when it lets bytes through, and
// what the writer sees when it goes away.

#include "platform/Pipe.h"
#include "sim/ByteLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// The link keeps real time, so these waits are on the clock; only a hang outlasts this.
constexpr auto onlyAHang = std::chrono::minutes (5);

Bytes sysex (std::size_t length, std::uint8_t seed)
{
    Bytes m (length);
    for (std::size_t i = 0; i < length; ++i)
        m[i] = static_cast<std::uint8_t> ((i * 5 + seed) & 0x7F);
    m.front() = 0xF0;
    m.back() = 0xF7;
    return m;
}

// What the pedal's input is handed, and when.
struct Arrivals
{
    pedalsim::ByteLinkReceiver::Handler handler()
    {
        return [this] (const std::uint8_t* m, int n)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                messages.emplace_back (m, m + n);
                times.push_back (Clock::now());
            }
            arrived.notify_all();
        };
    }

    bool waitFor (std::size_t count)
    {
        std::unique_lock<std::mutex> guard (lock);
        return arrived.wait_for (guard, onlyAHang, [&] { return messages.size() >= count; });
    }

    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Bytes> messages;
    std::vector<Clock::time_point> times;
};

struct Link
{
    explicit Link (double bytesPerSecond)
    {
        auto pipe = pipes::open (4096);
        if (! pipe)
            throw std::runtime_error ("no pipe");
        writer = std::move (pipe->write);
        receiver = std::make_unique<pedalsim::ByteLinkReceiver> (std::move (pipe->read), bytesPerSecond,
                                                                 arrivals.handler(), counters);
    }

    StreamSendResult send (const Bytes& message, StreamSendLimits limits = {})
    {
        return sendWholeMessage (*writer, message.data(), message.size(), nullptr, limits);
    }

    Arrivals arrivals;
    std::shared_ptr<pedalsim::LinkCounters> counters = std::make_shared<pedalsim::LinkCounters>();
    std::unique_ptr<OutputByteStream> writer;
    std::unique_ptr<pedalsim::ByteLinkReceiver> receiver;
};

// Lower bounds only: a link may be slower than its speed on a busy machine, never faster.
TEST (ByteLinkReceiver, hands_a_message_on_only_once_its_bytes_could_have_crossed_even_after_standing_idle)
{
    Link link (100000.0);
    const auto message = sysex (2000, 1); // 20 ms at this speed

    const auto first = Clock::now();
    ASSERT_EQ (link.send (message), StreamSendResult::sent);
    ASSERT_TRUE (link.arrivals.waitFor (1));

    std::this_thread::sleep_for (std::chrono::milliseconds (100)); // idle time buys no credit
    const auto second = Clock::now();
    ASSERT_EQ (link.send (message), StreamSendResult::sent);
    ASSERT_TRUE (link.arrivals.waitFor (2));

    EXPECT_GE (link.arrivals.times[0] - first, std::chrono::milliseconds (20));
    EXPECT_GE (link.arrivals.times[1] - second, std::chrono::milliseconds (20));
    EXPECT_EQ (link.arrivals.messages, (std::vector<Bytes> { message, message }));
}

TEST (ByteLinkReceiver, finds_every_message_in_a_stream_larger_than_the_pipe_with_noise_between)
{
    Link link (10000000.0);
    Bytes stream;
    std::vector<Bytes> expected;
    for (std::uint8_t i = 0; i < 6; ++i)
    {
        expected.push_back (sysex (static_cast<std::size_t> (4700 - i * 700), i));
        stream.insert (stream.end(), expected.back().begin(), expected.back().end());
        stream.insert (stream.end(), { 0xF8, 0x90, 0x40, 0x7F, 0xFE }); // a clock, a note-on, active sensing
    }

    ASSERT_EQ (link.send (stream), StreamSendResult::sent);
    ASSERT_TRUE (link.arrivals.waitFor (expected.size()));
    EXPECT_EQ (link.arrivals.messages, expected);
    EXPECT_EQ (link.counters->bytesDelivered.load(), stream.size());
    EXPECT_EQ (link.counters->messagesDelivered.load(), expected.size());
}

TEST (ByteLinkReceiver, closed_after_some_bytes_it_fails_the_writer_at_once)
{
    Link link (1000000.0);
    link.receiver->closeAfter (1000);
    EXPECT_EQ (link.send (sysex (4700, 3)), StreamSendResult::failed);
    EXPECT_EQ (link.counters->bytesDelivered.load(), 1000u);
    EXPECT_TRUE (link.receiver->isClosed());
    EXPECT_TRUE (link.arrivals.messages.empty());
}

// The whole message is already in the pipe, and the writer only waits for it to drain: a
// reader that goes away then must end the wait too, not leave it to the stall limit.
TEST (ByteLinkReceiver, closed_while_the_writer_waits_for_the_pipe_to_drain_the_wait_ends)
{
    Link link (3125.0); // 3000 bytes take about a second
    StreamSendLimits patient;
    patient.stallLimitMs = 60000;

    auto result = StreamSendResult::sent;
    const auto start = Clock::now();
    std::thread writer ([&] { result = link.send (sysex (3000, 4), patient); });
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    link.receiver->close();
    writer.join();

    EXPECT_EQ (result, StreamSendResult::failed);
    EXPECT_LT (Clock::now() - start, std::chrono::seconds (30)) << "a hang, cut short by the stall limit";
    EXPECT_TRUE (link.arrivals.messages.empty());
}

TEST (ByteLinkReceiver, ends_when_the_writer_closes_its_end)
{
    Link link (1000000.0);
    ASSERT_EQ (link.send (sysex (10, 5)), StreamSendResult::sent);
    ASSERT_TRUE (link.arrivals.waitFor (1));
    link.writer.reset();

    const auto until = Clock::now() + onlyAHang;
    while (! link.receiver->isClosed() && Clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (link.receiver->isClosed());
}
} // namespace
