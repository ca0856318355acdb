#include "platform/linux/SequencerSysExStream.h"
#include "protocol/DeviceFirmData.h"
#include "protocol/SysExMessages.h"
#include "tests/platform/linux/ReceiverFifoModel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <random>
#include <string>

namespace
{
using fifomodel::Bytes;
using fifomodel::ModelEventWriter;
using fifomodel::ReceiverFifo;

// A SysEx of that many bytes on the wire; the tag tells messages of one length apart.
Bytes sysexOfLength (std::size_t length, int tag = 0)
{
    Bytes m (length);
    for (std::size_t i = 0; i < length; ++i)
        m[i] = static_cast<std::uint8_t> ((i * 7 + static_cast<std::size_t> (tag)) & 0x7F);
    m.front() = 0xF0;
    m.back() = 0xF7;
    return m;
}

// The longest code packet the updater sends, F0 and F7 included.
const std::size_t codePacketLength =
    static_cast<std::size_t> (sysex::codePacketOverhead + sysex::packedLength (DeviceFirmData::getPacketSize()) + 2);
constexpr std::size_t eraseRequestLength = sysex::eraseBodyLength + 2;

// A stream on the model of the receiver, sent through as the port sends.
struct SequencerFixture
{
    explicit SequencerFixture (std::function<void()> receiverDuringPause = {}, std::function<void()> receiverBeforeEachEvent = {},
                               StreamSendLimits l = {})
        : limits (l),
          stream (std::make_unique<ModelEventWriter> (fifo, counts, std::move (receiverDuringPause), std::move (receiverBeforeEachEvent)),
                  l.stallLimitMs)
    {
    }

    StreamSendResult send (const Bytes& message, const std::function<bool()>& shouldAbandon = nullptr)
    {
        return sendWholeMessage (stream, message.data(), message.size(), shouldAbandon, limits);
    }

    // Puts a message in the FIFO the way an earlier send would have left it, unread.
    void leaveUnread (const Bytes& message)
    {
        ASSERT_EQ (send (message), StreamSendResult::sent);
        counts = {};
    }

    ReceiverFifo fifo;
    ModelEventWriter::Counts counts;
    StreamSendLimits limits;
    SequencerSysExStream stream;
};

TEST (SequencerSizing, a_code_packet_is_one_event_that_leaves_room_in_the_receivers_fifo)
{
    ASSERT_EQ (codePacketLength, 4700u);
    SequencerFixture f;
    EXPECT_EQ (f.send (sysexOfLength (codePacketLength)), StreamSendResult::sent);
    EXPECT_EQ (f.counts.eventsOffered, 1);
    EXPECT_LE (f.fifo.cellsUsed(), 180u);
}

struct UnreadCase
{
    const char* name;
    std::size_t length;
};

class ReceiverNotReading : public ::testing::TestWithParam<UnreadCase> {};

TEST_P (ReceiverNotReading, a_message_that_fits_the_fifo_arrives_whole_without_a_pause)
{
    SequencerFixture f; // the receiver reads only once the send has returned
    const auto message = sysexOfLength (GetParam().length);

    EXPECT_EQ (f.send (message), StreamSendResult::sent);
    EXPECT_EQ (f.counts.pauses, 0);
    f.fifo.readAll();
    EXPECT_EQ (f.fifo.overflowsSeen, 0);
    ASSERT_EQ (f.fifo.messages.size(), 1u);
    EXPECT_EQ (f.fifo.messages.front(), message);
}

INSTANTIATE_TEST_SUITE_P (Table, ReceiverNotReading,
                          ::testing::Values (UnreadCase { "erase_request", eraseRequestLength },
                                             UnreadCase { "code_packet", 4700 },
                                             UnreadCase { "longest_single_event", sequencerfifo::maxEventBytes },
                                             UnreadCase { "two_events", sequencerfifo::maxEventBytes + 1 },
                                             UnreadCase { "whole_fifo_in_two_events", 5400 }),
                          [] (const auto& instance) { return std::string (instance.param.name); });

// The receiver is stalled while the FIFO holds what it has not read; the send overflows it,
// which costs the receiver that content, and must then get the whole message through.
struct OverflowCase
{
    const char* name;
    std::vector<std::size_t> leftUnread; // lengths of earlier messages still in the FIFO
    std::size_t length;
    int pausesBeforeTheReceiverReads;
};

class ReceiverFifoFull : public ::testing::TestWithParam<OverflowCase> {};

TEST_P (ReceiverFifoFull, costs_a_pause_and_a_whole_resend_never_a_cut_message)
{
    const auto& c = GetParam();
    int pausesLeft = c.pausesBeforeTheReceiverReads;
    SequencerFixture f ([&] {
        if (--pausesLeft <= 0)
            f.fifo.readAll();
    });
    for (std::size_t i = 0; i < c.leftUnread.size(); ++i)
        f.leaveUnread (sysexOfLength (c.leftUnread[i], 100 + static_cast<int> (i)));
    const auto message = sysexOfLength (c.length);

    EXPECT_EQ (f.send (message), StreamSendResult::sent);
    EXPECT_EQ (f.counts.pauses, c.pausesBeforeTheReceiverReads);
    f.fifo.readAll();
    EXPECT_EQ (f.fifo.overflowsSeen, 1);
    ASSERT_EQ (f.fifo.messages.size(), 1u); // what was unread went with the overflow
    EXPECT_EQ (f.fifo.messages.front(), message);
}

INSTANTIATE_TEST_SUITE_P (
    Table, ReceiverFifoFull,
    ::testing::Values (OverflowCase { "earlier_packet_unread", { 4700 }, 4700, 1 },
                       OverflowCase { "receiver_busy_for_a_moment", { 4700 }, 4700, 40 },
                       OverflowCase { "short_requests_unread", std::vector<std::size_t> (16, eraseRequestLength), 4700, 3 },
                       // The first event fits beside ten short requests, the second does not.
                       OverflowCase { "second_event_refused", std::vector<std::size_t> (10, eraseRequestLength), 5400, 2 }),
    [] (const auto& instance) { return std::string (instance.param.name); });

TEST (ReceiverFifoFull, a_receiver_that_never_reads_fails_the_send_after_the_stall_limit_each_time)
{
    SequencerFixture f; // default limits: 5 s without delivery, looked at every 10 ms
    f.leaveUnread (sysexOfLength (4700, 1));
    const auto message = sysexOfLength (4700);

    for (int send = 1; send <= 2; ++send)
    {
        SCOPED_TRACE ("send " + std::to_string (send));
        f.counts = {};
        EXPECT_EQ (f.send (message), StreamSendResult::failed);
        EXPECT_EQ (f.counts.pausedMs, f.limits.stallLimitMs);
    }
    f.fifo.readAll();
    EXPECT_TRUE (f.fifo.messages.empty());
}

TEST (ReceiverFifoFull, an_exit_request_ends_the_wait_for_a_stalled_receiver)
{
    SequencerFixture f;
    f.leaveUnread (sysexOfLength (4700, 1));
    int asked = 0;

    EXPECT_EQ (f.send (sysexOfLength (4700), [&] { return ++asked > 3; }), StreamSendResult::abandoned);
    EXPECT_EQ (f.counts.pauses, 3);
}

// The writer's answers, scripted: what each kind of failure makes of the send.
class ScriptedEventWriter final : public SequencerEventWriter
{
public:
    explicit ScriptedEventWriter (std::deque<int> r, std::vector<Bytes>& o, int& p) : results (std::move (r)), offered (o), pauses (p) {}

    int writeSysExEvent (const std::uint8_t* data, std::size_t size) override
    {
        offered.emplace_back (data, data + size);
        if (results.empty())
            return 0;
        const int r = results.front();
        results.pop_front();
        return r;
    }

    void pause (int) override { ++pauses; }

private:
    std::deque<int> results;
    std::vector<Bytes>& offered;
    int& pauses;
};

struct WriteErrorCase
{
    const char* name;
    std::deque<int> results; // of the event writes, in order; delivered once done
    StreamSendResult expected;
    int pauses;
    std::vector<std::size_t> eventsOffered; // the length of each
};

// A 5,400-byte message goes in two events.
constexpr std::size_t firstEvent = sequencerfifo::maxEventBytes;
constexpr std::size_t secondEvent = 5400 - sequencerfifo::maxEventBytes;

class SequencerWriteError : public ::testing::TestWithParam<WriteErrorCase> {};

TEST_P (SequencerWriteError, no_room_means_resend_the_whole_message_and_a_gone_port_fails_at_once)
{
    const auto& c = GetParam();
    std::vector<Bytes> offered;
    int pauses = 0;
    SequencerSysExStream stream (std::make_unique<ScriptedEventWriter> (c.results, offered, pauses));
    const auto message = sysexOfLength (5400);

    EXPECT_EQ (sendWholeMessage (stream, message.data(), message.size(), nullptr), c.expected);
    EXPECT_EQ (pauses, c.pauses);
    ASSERT_EQ (offered.size(), c.eventsOffered.size());
    for (std::size_t i = 0; i < offered.size(); ++i)
    {
        ASSERT_EQ (offered[i].size(), c.eventsOffered[i]) << "event " << i;
        const auto start = offered[i].size() == firstEvent ? message.begin() : message.end() - static_cast<long> (secondEvent);
        EXPECT_TRUE (std::equal (offered[i].begin(), offered[i].end(), start)) << "event " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, SequencerWriteError,
    ::testing::Values (
        WriteErrorCase { "delivered", {}, StreamSendResult::sent, 0, { firstEvent, secondEvent } },
        WriteErrorCase { "first_event_no_room", { -EAGAIN }, StreamSendResult::sent, 1, { firstEvent, firstEvent, secondEvent } },
        WriteErrorCase { "second_event_no_room", { 0, -EAGAIN }, StreamSendResult::sent, 1,
                         { firstEvent, secondEvent, firstEvent, secondEvent } },
        WriteErrorCase { "event_larger_than_the_pool", { 0, -ENOMEM }, StreamSendResult::sent, 1,
                         { firstEvent, secondEvent, firstEvent, secondEvent } },
        WriteErrorCase { "overflow_reported", { 0, -ENOSPC, -EAGAIN }, StreamSendResult::sent, 2,
                         { firstEvent, secondEvent, firstEvent, firstEvent, secondEvent } },
        WriteErrorCase { "interrupted", { 0, -EINTR }, StreamSendResult::sent, 0, { firstEvent, secondEvent, secondEvent } },
        WriteErrorCase { "port_gone", { 0, -ENOENT }, StreamSendResult::failed, 0, { firstEvent, secondEvent } },
        WriteErrorCase { "client_gone", { -ENXIO }, StreamSendResult::failed, 0, { firstEvent } }),
    [] (const auto& instance) { return std::string (instance.param.name); });

// Receivers that read at random moments, FIFOs left holding random earlier messages, and
// messages of every length the FIFO can take: every send gets through, and the receiver
// never completes a message that is not one of those sent.
TEST (SequencerProperty, a_receiver_reading_at_random_moments_gets_only_whole_messages_in_order)
{
    constexpr std::size_t lengths[] = { eraseRequestLength, 200, 1000, 4700, 5012, 5400 };
    for (std::uint32_t seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        std::mt19937 random (seed);
        const auto chance = [&] (int percent) { return static_cast<int> (random() % 100) < percent; };
        const auto anyLength = [&] { return lengths[random() % std::size (lengths)]; };

        // In a pause the receiver reads a few events, or stalls for up to 1.5 s (well within
        // the stall limit) and reads when the stall ends; sometimes it reads between events.
        int stalledFor = 0;
        const int readPercent = 10 + static_cast<int> (random() % 80);
        const int readBetweenPercent = static_cast<int> (random() % 50);
        const auto readAFew = [&] (ReceiverFifo& fifo) {
            for (int n = static_cast<int> (random() % 4); n >= 0 && fifo.readOne(); --n)
            {
            }
        };
        SequencerFixture f (
            [&] {
                if (stalledFor > 0)
                {
                    if (--stalledFor == 0)
                        readAFew (f.fifo);
                    return;
                }
                if (chance (5))
                    stalledFor = 1 + static_cast<int> (random() % 150);
                else if (chance (readPercent))
                    readAFew (f.fifo);
            },
            [&] {
                if (chance (readBetweenPercent))
                    f.fifo.readOne();
            });

        std::vector<Bytes> sent;
        const int unread = static_cast<int> (random() % 3);
        for (int i = 0; i < unread; ++i)
        {
            sent.push_back (sysexOfLength (std::min<std::size_t> (anyLength(), 4700), i));
            f.leaveUnread (sent.back());
        }
        const int messages = 1 + static_cast<int> (random() % 8);
        for (int i = 0; i < messages; ++i)
        {
            sent.push_back (sysexOfLength (anyLength(), 10 + i));
            ASSERT_EQ (f.send (sent.back()), StreamSendResult::sent) << "message " << i;
            if (chance (30))
                f.fifo.readOne();
        }
        f.fifo.readAll();

        std::size_t next = 0;
        for (const auto& received : f.fifo.messages)
        {
            while (next < sent.size() && sent[next] != received)
                ++next;
            ASSERT_LT (next, sent.size()) << "a message received that was never sent, or out of order";
            ++next;
        }
        ASSERT_FALSE (f.fifo.messages.empty());
        EXPECT_EQ (f.fifo.messages.back(), sent.back());
    }
}
} // namespace
