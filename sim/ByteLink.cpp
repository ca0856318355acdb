#include "sim/ByteLink.h"

#include "protocol/SysExMessages.h"

#include <algorithm>
#include <cerrno>

namespace pedalsim
{
namespace
{
using Clock = std::chrono::steady_clock;

// Bytes taken out of the pipe at once: about 2 ms of the link, at most 64 bytes. The pipe
// counts them as sent when they are read, so this is how far ahead of the link the updater's
// port may believe a message has gone, as a device's own receive buffer would let it.
std::size_t chunkBytesFor (double bytesPerSecond)
{
    return static_cast<std::size_t> (std::clamp (bytesPerSecond / 500.0, 1.0, 64.0));
}
} // namespace

ByteLinkReceiver::ByteLinkReceiver (std::unique_ptr<pipes::Reader> p, double rate, Handler h, std::shared_ptr<LinkCounters> c,
                                    std::uint64_t closeAfter)
    : pipe (std::move (p)),
      bytesPerSecond (rate > 0.0 ? rate : 1.0),
      handler (std::move (h)),
      counters (c != nullptr ? std::move (c) : std::make_shared<LinkCounters>()),
      closeAfterBytes (closeAfter),
      parser ([this] (const std::uint8_t* message, int length) { deliver (message, length); }),
      thread ([this] { run(); })
{
}

ByteLinkReceiver::~ByteLinkReceiver()
{
    close();
}

void ByteLinkReceiver::wake()
{
    pipe->wake();
}

void ByteLinkReceiver::close()
{
    pulled = true;
    stopRequested = true;
    wake();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

void ByteLinkReceiver::closeAfter (std::uint64_t bytes)
{
    closeAfterBytes = bytes;
    wake();
}

ByteLinkReceiver::Wake ByteLinkReceiver::waitForBytes (bool& waited)
{
    switch (pipe->waitForBytes (waited))
    {
        case pipes::Reader::Woke::ready: return Wake::bytes;
        case pipes::Reader::Woke::lookAgain: return Wake::lookAgain;
        case pipes::Reader::Woke::failed: break;
    }
    return Wake::end;
}

bool ByteLinkReceiver::sleepUntil (Clock::time_point when)
{
    for (;;)
    {
        if (stopRequested)
            return false;
        const auto now = Clock::now();
        if (now >= when)
            return true;
        pipe->sleepFor (when - now);
    }
}

// Counted before the message after them is handed on, so whoever sees its answer sees them.
void ByteLinkReceiver::countAbandoned()
{
    counters->messagesAbandoned += parser.messagesAbandoned() - abandonedSoFar;
    abandonedSoFar = parser.messagesAbandoned();
}

void ByteLinkReceiver::deliver (const std::uint8_t* message, int length)
{
    countAbandoned();
    ++counters->messagesDelivered;
    if (handler)
        handler (message, length);
}

void ByteLinkReceiver::run()
{
    const auto chunkLimit = chunkBytesFor (bytesPerSecond);
    const std::chrono::duration<double> byteTime (1.0 / bytesPerSecond);
    auto linkFreeAt = Clock::now();
    std::uint64_t taken = 0;
    std::uint8_t chunk[64];

    while (! stopRequested)
    {
        const auto limit = closeAfterBytes.load();
        if (taken >= limit)
        {
            pulled = true;
            break;
        }
        bool waited = false;
        const auto woke = waitForBytes (waited);
        if (woke == Wake::end)
            break;
        if (woke == Wake::lookAgain)
            continue;

        const auto want = static_cast<std::size_t> (std::min<std::uint64_t> (chunkLimit, limit - taken));
        const auto got = pipe->read (chunk, want);
        if (got == 0)
            break; // the updater closed its port
        if (got < 0)
        {
            if (got == -EINTR || got == -EAGAIN)
                continue;
            break;
        }
        taken += static_cast<std::uint64_t> (got);

        // Bytes that were already waiting start the moment the link is free, however late this
        // thread woke; bytes that came to an idle link start when they came.
        const auto start = waited ? std::max (Clock::now(), linkFreeAt) : linkFreeAt;
        if (taken > static_cast<std::uint64_t> (got))
            counters->idleNanoseconds += static_cast<std::uint64_t> (
                std::chrono::duration_cast<std::chrono::nanoseconds> (start - linkFreeAt).count());
        linkFreeAt = start + std::chrono::duration_cast<Clock::duration> (byteTime * static_cast<double> (got));
        if (! sleepUntil (linkFreeAt))
            break; // gone before these bytes were across

        counters->bytesDelivered += static_cast<std::uint64_t> (got);
        parser.feed (chunk, static_cast<std::size_t> (got));
        countAbandoned();
    }

    // From here on the updater's writes fail, as they do on a device that was unplugged.
    closed = true;
    pipe->close();
}

SequencerBridgeModelPort::SequencerBridgeModelPort (std::unique_ptr<OutputByteStream> s, std::shared_ptr<LinkCounters> c)
    : stream (std::move (s)), counters (std::move (c))
{
}

SendOutcome SequencerBridgeModelPort::sendSysEx (const std::uint8_t* body, int bodyLength)
{
    sysex::frame (message, body, bodyLength);

    // One write, whatever room there is; no waiting, no second try.
    const auto taken = stream->write (message.data(), message.size());
    const auto kept = taken > 0 ? static_cast<std::size_t> (taken) : 0;
    if (counters != nullptr)
        counters->bytesDropped += message.size() - kept;
    return { true, {} };
}

CountingMidiOutPort::CountingMidiOutPort (std::unique_ptr<MidiOutPort> i, std::shared_ptr<LinkCounters> c)
    : inner (std::move (i)), counters (std::move (c))
{
}

SendOutcome CountingMidiOutPort::sendSysEx (const std::uint8_t* body, int bodyLength)
{
    if (counters != nullptr)
        counters->bytesSent += static_cast<std::uint64_t> (std::max (bodyLength, 0)) + 2;
    return inner->sendSysEx (body, bodyLength);
}
} // namespace pedalsim
