/*
 * Tests how a SysEx message is pushed through a byte stream that may take it in pieces, be full,
 * fail or stop, and what the port on top of it does afterwards. Scripted streams play exact
 * sequences of results, a recording wrapper notes the order of calls, and real pipes with a slow
 * or absent reader bring in threads and timing. A send counts as done only when the stream has
 * nothing unsent left. After a failure the port drops what is left, so that closing does not wait.
 */
#include "platform/ByteStreamOutput.h"
#include "platform/Pipe.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <string>
#include <thread>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// The data bytes stay below 0x80, as SysEx requires. Steps of 7 run through 128 different values
// before repeating, so neighbouring bytes differ and a lost or swapped piece shows up. The length
// must be at least 2 to hold both F0 and F7.
Bytes sysexOfLength (std::size_t length)
{
    Bytes m (length);
    for (std::size_t i = 0; i < length; ++i)
        m[i] = static_cast<std::uint8_t> ((i * 7) & 0x7F);
    m.front() = 0xF0;
    m.back() = 0xF7;
    return m;
}

// A stream that plays a script: each write takes up to the next number of bytes (or fails
// with the next negative errno); once the script is done it takes everything it is given.
class ScriptedStream final : public OutputByteStream
{
public:
    // Larger than any message in these tests, so unless a test lowers it, the script alone decides
    // how a message is split.
    std::size_t piece = 1 << 16;
    // Entries are used up from the front: a positive count, 0 for nothing taken, or a negative
    // errno.
    std::deque<long> writes;
    std::deque<int> waits;    // results of waitForRoom; 1 once done
    std::deque<long> unsent;  // results of unsentBytes; 0 once done
    // Overrides the write script: every write answers -EAGAIN, and a wait with no scripted result
    // reports no room.
    bool alwaysFull = false;

    Bytes taken;
    // Notes the size offered, not the size taken, so a piece that is too big shows even if it was
    // cut short.
    std::size_t largestPieceOffered = 0;

    std::size_t maxPieceBytes() const override { return piece; }

    long write (const std::uint8_t* data, std::size_t size) override
    {
        largestPieceOffered = std::max (largestPieceOffered, size);
        long take = static_cast<long> (size);
        if (alwaysFull)
            take = -EAGAIN;
        else if (! writes.empty())
        {
            take = writes.front();
            writes.pop_front();
            // A stream can't take more than it was offered, so a scripted count that is too large
            // is cut down.
            if (take > static_cast<long> (size))
                take = static_cast<long> (size);
        }
        // Errors and 0 add nothing, so taken holds just the bytes the sender was told had gone.
        if (take > 0)
            taken.insert (taken.end(), data, data + take);
        return take;
    }

    // Returns at once whatever time-out is asked for: 1 for room, 0 for none yet, or a negative
    // errno.
    int waitForRoom (int) override
    {
        if (waits.empty())
            return alwaysFull ? 0 : 1;
        const int r = waits.front();
        waits.pop_front();
        return r;
    }

    long unsentBytes() override
    {
        if (unsent.empty())
            return 0;
        const long r = unsent.front();
        unsent.pop_front();
        return r;
    }

    // Leaves taken as it is, so a test can still count what had been accepted before the send
    // failed. Whether a drop was asked for is seen through RecordingStream.
    void dropUnsent() override {}
};

// Passes every call on to another stream and notes it by name, the stream's end ("close")
// included.
class RecordingStream final : public OutputByteStream
{
public:
    // The log is held by reference and written to by the destructor, so it has to outlive the
    // stream.
    RecordingStream (std::unique_ptr<OutputByteStream> s, std::vector<std::string>& l) : inner (std::move (s)), log (l) {}

    ~RecordingStream() override
    {
        // The inner stream is ended first, so "close" is noted after whatever its destructor does.
        inner.reset();
        log.push_back ("close");
    }

    std::size_t maxPieceBytes() const override { return inner->maxPieceBytes(); }

    long write (const std::uint8_t* data, std::size_t size) override
    {
        log.push_back ("write");
        return inner->write (data, size);
    }

    int waitForRoom (int timeoutMs) override
    {
        log.push_back ("wait");
        return inner->waitForRoom (timeoutMs);
    }

    long unsentBytes() override
    {
        log.push_back ("unsent");
        return inner->unsentBytes();
    }

    void dropUnsent() override
    {
        log.push_back ("drop");
        inner->dropUnsent();
    }

private:
    std::unique_ptr<OutputByteStream> inner;
    std::vector<std::string>& log;
};

// What the stream was asked from the last write, wait or drain on: after a send, nothing
// may wait before the stream is closed.
std::vector<std::string> callsAfterTheSend (const std::vector<std::string>& log)
{
    // Walks back from the end to just behind the last call that could wait. A log of write,
    // unsent, drop, close gives drop, close; a log without such a call is returned whole.
    auto last = log.end();
    while (last != log.begin() && *(last - 1) != "write" && *(last - 1) != "wait" && *(last - 1) != "unsent")
        --last;
    return { last, log.end() };
}

// Passed wherever the stream is scripted; the pipe tests run with the default limits.
constexpr StreamSendLimits quickLimits { 1, 50, 30 };

struct ScriptCase
{
    const char* name;
    std::deque<long> writes;
    std::deque<int> waits;
    std::deque<long> unsent;
    StreamSendResult expected;
    // Bytes accepted before the send ended, which for a failed send can be fewer than the whole
    // message or all of it.
    std::size_t bytesTaken; // of a 4700-byte message
};

class ScriptedSend : public ::testing::TestWithParam<ScriptCase> {};

TEST_P (ScriptedSend, takes_every_byte_in_order_or_reports_the_failure)
{
    const auto& c = GetParam();
    ScriptedStream stream;
    stream.writes = c.writes;
    stream.waits = c.waits;
    stream.unsent = c.unsent;
    const auto message = sysexOfLength (4700);

    EXPECT_EQ (sendWholeMessage (stream, message.data(), message.size(), nullptr, quickLimits), c.expected);
    // The sizes must match before the contents are compared; a failed send is then checked as a
    // prefix of the message.
    ASSERT_EQ (stream.taken.size(), c.bytesTaken);
    EXPECT_TRUE (std::equal (stream.taken.begin(), stream.taken.end(), message.begin()));
}

// The counts add up to the message: 1 + 4095 + 3 + 601 and 4096 + 604 are both 4700. -EAGAIN, 0
// and -EINTR mean "try again", while -ENODEV and -EIO end the send. In the two draining rows that
// fail, all 4700 bytes were accepted, yet the send fails because the device did not get them out.
// The long run of 512 stands for a count that does not go down.
INSTANTIATE_TEST_SUITE_P (
    Table, ScriptedSend,
    ::testing::Values (
        ScriptCase { "all_at_once", {}, {}, {}, StreamSendResult::sent, 4700 },
        ScriptCase { "partial_writes", { 1, 4095, 3, 601 }, {}, {}, StreamSendResult::sent, 4700 },
        ScriptCase { "full_buffer_then_room", { 4096, -EAGAIN, 0, -EAGAIN, 604 }, { 0, 0, 1, 1 }, {},
                     StreamSendResult::sent, 4700 },
        ScriptCase { "interrupted_calls", { -EINTR, 2000, -EAGAIN, -EINTR }, { -EINTR, 1 }, {},
                     StreamSendResult::sent, 4700 },
        ScriptCase { "waits_until_the_device_has_sent_it", {}, {}, { 4096, 2000, 1, 0 }, StreamSendResult::sent, 4700 },
        ScriptCase { "device_gone_mid_message", { 1000, -ENODEV }, {}, {}, StreamSendResult::failed, 1000 },
        ScriptCase { "device_error_while_full", { 4096, -EAGAIN }, { -EIO }, {}, StreamSendResult::failed, 4096 },
        ScriptCase { "device_gone_while_draining", {}, {}, { 4096, -ENODEV }, StreamSendResult::failed, 4700 },
        ScriptCase { "device_that_stops_draining", {}, {}, std::deque<long> (100000, 512), StreamSendResult::failed, 4700 }),
    [] (const auto& instance) { return std::string (instance.param.name); });

// The stream keeps answering that it is full and reports no error, so the sender's own limit is
// the one thing that can end this send.
TEST (StreamSend, a_stream_that_never_has_room_fails_after_the_stall_limit_instead_of_hanging)
{
    ScriptedStream stream;
    stream.alwaysFull = true;
    const auto message = sysexOfLength (100);
    EXPECT_EQ (sendWholeMessage (stream, message.data(), message.size(), nullptr, quickLimits), StreamSendResult::failed);
    EXPECT_TRUE (stream.taken.empty());
}

// 4700 bytes in pieces of 256 make 18 full ones and a last one of 92. Comparing the whole message
// shows that nothing is lost or repeated where the pieces meet.
TEST (StreamSend, pieces_never_exceed_what_the_stream_takes_at_once)
{
    ScriptedStream stream;
    stream.piece = 256;
    const auto message = sysexOfLength (4700);
    EXPECT_EQ (sendWholeMessage (stream, message.data(), message.size(), nullptr, quickLimits), StreamSendResult::sent);
    EXPECT_EQ (stream.largestPieceOffered, 256u);
    EXPECT_EQ (stream.taken, message);
}

TEST (StreamSend, giving_up_half_way_closes_the_message_with_F7)
{
    ScriptedStream stream;
    stream.writes = { 1000, -EAGAIN, -EAGAIN }; // then room again, for the closing F7
    stream.waits = { 0, 0, 0 };
    int asked = 0;
    const auto message = sysexOfLength (4700);

    // The callback says no the first time it is asked and yes the second, so the send is given up
    // while the stream is full and 1000 bytes have already gone.
    const auto result = sendWholeMessage (stream, message.data(), message.size(), [&] { return ++asked >= 2; }, quickLimits);

    EXPECT_EQ (result, StreamSendResult::abandoned);
    // The 1000 bytes sent plus the closing F7. Without that byte the receiver would be left inside
    // an unfinished SysEx message.
    ASSERT_EQ (stream.taken.size(), 1001u);
    EXPECT_TRUE (std::equal (stream.taken.begin(), stream.taken.begin() + 1000, message.begin()));
    EXPECT_EQ (stream.taken.back(), 0xF7);
}

struct CloseCase
{
    const char* name;
    std::deque<long> writes;
    bool alwaysFull;
    std::deque<long> unsent;
    bool sent;
    // What the log must hold behind the last write, wait or drain.
    std::vector<std::string> afterTheSend;
    PortFailure::Kind failure;
};

class PortClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P (PortClose, what_a_failed_send_leaves_is_dropped_so_closing_never_waits)
{
    const auto& c = GetParam();
    auto script = std::make_unique<ScriptedStream>();
    script->writes = c.writes;
    script->alwaysFull = c.alwaysFull;
    script->unsent = c.unsent;
    std::vector<std::string> log;
    // The port owns the stream and the stream owns the script, so from here on the log is the
    // test's only view of the calls.
    auto port = std::make_unique<StreamMidiOutPort> (std::make_unique<RecordingStream> (std::move (script), log), quickLimits);
    // 4698 data bytes, two fewer than sysexOfLength (4700), whose length includes F0 and F7.
    const Bytes body (4698, 0x11);

    const auto sent = port->sendSysEx (body.data(), static_cast<int> (body.size()));
    EXPECT_EQ (sent.left, c.sent);
    EXPECT_EQ (sent.failure.kind, c.failure);
    // Closing is part of what is tested, so the port is destroyed before the log is read.
    port.reset();
    EXPECT_EQ (callsAfterTheSend (log), c.afterTheSend);
}

// After a good send nothing is left and closing follows directly; the failures need a drop first.
// A device without room and one that stops draining give no errno, so both count as not answering.
// -ENODEV is told apart as gone, while -EIO is a plain failure.
INSTANTIATE_TEST_SUITE_P (
    Table, PortClose,
    ::testing::Values (CloseCase { "sent", {}, false, { 4096, 0 }, true, { "close" }, PortFailure::Kind::none },
                       CloseCase { "device_gone", { 1000, -ENODEV }, false, {}, false, { "drop", "close" },
                                   PortFailure::Kind::gone },
                       CloseCase { "device_never_has_room", {}, true, {}, false, { "drop", "close" },
                                   PortFailure::Kind::notAnswering },
                       CloseCase { "device_stops_draining", {}, false, std::deque<long> (100000, 512), false,
                                   { "drop", "close" }, PortFailure::Kind::notAnswering },
                       CloseCase { "device_error", { 1000, -EIO }, false, {}, false, { "drop", "close" },
                                   PortFailure::Kind::failed }),
    [] (const auto& instance) { return std::string (instance.param.name); });

// The system's errno, kept with its words: a device unplugged ends the update at once, one held
// by another program says so, one this user may not open says that.
TEST (StreamFailure, each_errno_is_kept_with_the_systems_words)
{
    const std::pair<int, PortFailure::Kind> cases[] = {
        { -ENODEV, PortFailure::Kind::gone }, { -ENOENT, PortFailure::Kind::gone }, { -ENXIO, PortFailure::Kind::gone },
        { -EBUSY, PortFailure::Kind::busy },  { -EIO, PortFailure::Kind::failed },  { -EPIPE, PortFailure::Kind::failed },
        { -EACCES, PortFailure::Kind::denied }, { -EPERM, PortFailure::Kind::denied },
    };
    for (const auto& [error, kind] : cases)
    {
        SCOPED_TRACE (error);
        const auto failure = streamFailure (error);
        EXPECT_EQ (failure.kind, kind);
        // The stream reports errors as negative numbers and strerror wants the positive errno,
        // hence the sign change.
        EXPECT_EQ (failure.reason, juce::String (std::strerror (-error)));
    }
}

// After -ENODEV the script is used up and would take everything offered. The second send can
// therefore fail only because the port remembers that the device has gone.
TEST (StreamPort, a_device_gone_fails_every_later_send_at_once)
{
    auto script = std::make_unique<ScriptedStream>();
    script->writes = { 1000, -ENODEV };
    std::vector<std::string> log;
    StreamMidiOutPort port (std::make_unique<RecordingStream> (std::move (script), log), quickLimits);
    const Bytes body (4698, 0x11);
    EXPECT_FALSE (port.sendSysEx (body.data(), static_cast<int> (body.size())).left);
    const auto calls = log.size();
    const auto again = port.sendSysEx (body.data(), static_cast<int> (body.size()));
    EXPECT_FALSE (again.left);
    EXPECT_EQ (log.size(), calls) << "nothing more reaches a device that has gone";
    EXPECT_EQ (again.failure.kind, PortFailure::Kind::gone);
}

// A reader at the far end of a 4096-byte pipe, taking 64 bytes at a time with a pause: the
// sender must wait for room, as it waits for a MIDI link to drain.
struct SlowReader
{
    // The thread's function owns the read end, so the pipe loses its reader when the loop ends. By
    // default it reads until the pipe ends or fails.
    explicit SlowReader (std::unique_ptr<pipes::Reader> readEnd, std::size_t stopAfter = SIZE_MAX)
        : thread ([this, pipe = std::move (readEnd), stopAfter] {
              std::uint8_t chunk[64];
              while (received.size() < stopAfter)
              {
                  // The last read is cut to what is still wanted, so exactly stopAfter bytes are
                  // taken: 1000 is 15 reads of 64 and one of 40, if each read is filled.
                  const auto n = pipe->read (chunk, std::min<std::size_t> (sizeof (chunk), stopAfter - received.size()));
                  if (n <= 0)
                      break;
                  received.insert (received.end(), chunk, chunk + n);
                  // At 64 bytes a read, 4700 bytes need at least 74 reads and so over 22 ms of
                  // pauses, time enough for the sender to meet a full pipe.
                  std::this_thread::sleep_for (std::chrono::microseconds (300));
              }
          })
    {
    }

    // Must be called before the reader is destroyed, as destroying a std::thread that has not been
    // joined ends the program. received may be read only after the join.
    Bytes join()
    {
        thread.join();
        return received;
    }

    // Declared before thread because members are built in this order: the thread starts at once
    // and already uses received.
    Bytes received;
    std::thread thread;
};

TEST (PipeSend, a_message_larger_than_the_buffer_arrives_whole_and_the_send_returns_once_it_has_all_gone)
{
    auto pipe = pipes::open (4096);
    ASSERT_TRUE (pipe.has_value());
    auto& stream = *pipe->write;
    const auto message = sysexOfLength (4700);
    SlowReader reader (std::move (pipe->read), message.size());

    // The pipe holds 4096 bytes, so at least 604 have to wait until the reader has made room.
    EXPECT_EQ (sendWholeMessage (stream, message.data(), message.size(), nullptr), StreamSendResult::sent);
    // Read straight after the send, before the reader is joined: the send itself has to wait until
    // the pipe is empty.
    EXPECT_EQ (stream.unsentBytes(), 0);
    EXPECT_EQ (reader.join(), message);
}

TEST (PipeSend, a_reader_that_goes_away_mid_message_is_a_failed_send_not_a_hang_or_a_signal)
{
    auto pipe = pipes::open (4096);
    ASSERT_TRUE (pipe.has_value());
    auto& stream = *pipe->write;
    const auto message = sysexOfLength (4700);
    // The 1000 bytes read and the 4096 the pipe can hold come to more than 4700. The broken pipe
    // may thus be met while writing or later, while waiting for the rest to drain; both must end
    // as a failed send.
    SlowReader reader (std::move (pipe->read), 1000);

    EXPECT_EQ (sendWholeMessage (stream, message.data(), message.size(), nullptr), StreamSendResult::failed);
    EXPECT_EQ (reader.join().size(), 1000u);
}

// The update thread, sending one code packet through a port.
struct PacketSender final : juce::Thread
{
    explicit PacketSender (StreamMidiOutPort& p) : juce::Thread ("sender"), port (p) {}
    void run() override
    {
        const Bytes body (4698, 0x11);
        // Set just before the send, so the exit request may arrive before the first write or in
        // the middle; the result has to be the same.
        started = true;
        result = port.sendSysEx (body.data(), static_cast<int> (body.size())).left ? 1 : 0;
    }
    StreamMidiOutPort& port;
    std::atomic<bool> started { false };
    // -1 until the send has returned, then 1 if the message left and 0 if not.
    std::atomic<int> result { -1 };
};

// The port gives up when the thread sending through it is asked to exit, so the panel's
// destructor never waits out a slow link.
TEST (StreamPort, a_send_stuck_on_a_full_link_ends_when_its_thread_is_asked_to_exit)
{
    // The read end stays open in pipe but nobody reads from it. The link is therefore full and not
    // broken, and 4700 bytes can't fit into 4096.
    auto pipe = pipes::open (4096);
    ASSERT_TRUE (pipe.has_value());
    StreamMidiOutPort port (std::move (pipe->write));

    PacketSender sender (port);

    sender.startThread();
    while (! sender.started)
        std::this_thread::yield();
    // Asks the thread to exit and waits up to 2000 ms. True means that the thread ended by itself
    // within that time.
    EXPECT_TRUE (sender.stopThread (2000));
    EXPECT_EQ (sender.result.load(), 0);
}

// The window closing on a link that has stopped: the send is given up, what the link still
// holds is dropped, and the port closes without waiting on it.
TEST (StreamPort, a_send_given_up_on_a_stopped_link_drops_the_rest_before_the_port_closes)
{
    auto pipe = pipes::open (4096);
    ASSERT_TRUE (pipe.has_value());
    std::vector<std::string> log;
    auto port = std::make_unique<StreamMidiOutPort> (std::make_unique<RecordingStream> (std::move (pipe->write), log));

    PacketSender sender (*port);

    sender.startThread();
    while (! sender.started)
        std::this_thread::yield();
    EXPECT_TRUE (sender.stopThread (2000));
    EXPECT_EQ (sender.result.load(), 0);
    // The thread has ended by now, so the port is no longer in use and the log can be read without
    // a lock.
    port.reset();
    EXPECT_EQ (callsAfterTheSend (log), (std::vector<std::string> { "drop", "close" }));
}
} // namespace

// Between the polls of a wait the port is asked whether its device is still there: the count of
// bytes not yet sent, which sends nothing, fails with -ENODEV once it has gone. Only that is
// an unplug; a device that answers with another error may still take the next message.
TEST (StreamPort, asked_for_its_presence_it_says_gone_only_when_the_device_has_gone)
{
    // A count of 0 or 12 unsent bytes and the error -EIO all leave the device present.
    const std::pair<long, PortFailure::Kind> cases[] = {
        { 0, PortFailure::Kind::none }, { 12, PortFailure::Kind::none }, { -EIO, PortFailure::Kind::none },
        { -ENODEV, PortFailure::Kind::gone },
    };
    for (const auto& [status, kind] : cases)
    {
        SCOPED_TRACE (status);
        auto script = std::make_unique<ScriptedStream>();
        script->unsent = { status };
        std::vector<std::string> log;
        StreamMidiOutPort port (std::make_unique<RecordingStream> (std::move (script), log), quickLimits);
        EXPECT_EQ (port.checkPresence().kind, kind);
        EXPECT_EQ (std::count (log.begin(), log.end(), "write"), 0) << "asking sends nothing";
        // The other rows end here; what follows holds only for a device that has gone.
        if (kind != PortFailure::Kind::gone)
            continue;
        EXPECT_EQ (log.back(), "drop") << "a device gone is let go at once";
        const auto calls = log.size();
        const Bytes body (10, 0x11);
        const auto sent = port.sendSysEx (body.data(), static_cast<int> (body.size()));
        EXPECT_FALSE (sent.left);
        EXPECT_EQ (log.size(), calls) << "nothing more reaches a device that has gone";
        EXPECT_EQ (sent.failure.kind, PortFailure::Kind::gone);
        // The script's single -ENODEV is used up and the stream would now answer 0, so "gone" has
        // to come from what the port remembers.
        EXPECT_EQ (port.checkPresence().kind, PortFailure::Kind::gone);
    }
}
