#include "platform/ByteStreamOutput.h"

#include "protocol/SysExMessages.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

using sysex::sysexEnd;

long milliseconds (Clock::duration d)
{
    return static_cast<long> (std::chrono::duration_cast<std::chrono::milliseconds> (d).count());
}
} // namespace

StreamSendResult sendWholeMessage (OutputByteStream& stream, const std::uint8_t* data, std::size_t size,
                                   const std::function<bool()>& shouldAbandon, StreamSendLimits limits, int* deviceError)
{
    const auto failed = [deviceError] (long error) {
        if (deviceError != nullptr)
            *deviceError = static_cast<int> (error);
        return StreamSendResult::failed;
    };
    const auto abandon = [&] { return shouldAbandon != nullptr && shouldAbandon(); };
    const std::size_t piece = std::max<std::size_t> (1, stream.maxPieceBytes());

    std::size_t written = 0;
    auto lastProgress = Clock::now();
    while (written < size)
    {
        const auto taken = stream.write (data + written, std::min (piece, size - written));
        if (taken > 0)
        {
            written += static_cast<std::size_t> (taken);
            lastProgress = Clock::now();
            continue;
        }
        if (taken == -EINTR)
            continue;
        if (taken != -EAGAIN && taken != 0)
            return failed (taken);

        if (abandon())
        {
            if (written > 0 && data[written - 1] != sysexEnd)
                stream.write (&sysexEnd, 1); // best effort: the message is cut, say so
            return StreamSendResult::abandoned;
        }
        const int room = stream.waitForRoom (limits.roomWaitSliceMs);
        if (room < 0 && room != -EINTR)
            return failed (room);
        if (milliseconds (Clock::now() - lastProgress) >= limits.stallLimitMs)
            return failed (0);
    }

    // Taken is not yet sent: the device's buffer may still hold up to its whole size.
    long lastUnsent = -1;
    for (;;)
    {
        const long unsent = stream.unsentBytes();
        if (unsent < 0)
            return failed (unsent);
        if (unsent == 0)
            return StreamSendResult::sent;
        if (unsent != lastUnsent)
        {
            lastUnsent = unsent;
            lastProgress = Clock::now();
        }
        else if (milliseconds (Clock::now() - lastProgress) >= limits.stallLimitMs)
        {
            return failed (0);
        }
        if (abandon())
            return StreamSendResult::abandoned;
        std::this_thread::sleep_for (std::chrono::microseconds (limits.drainPollMicroseconds));
    }
}

PortFailure streamFailure (int negativeErrno)
{
    using Kind = PortFailure::Kind;
    switch (-negativeErrno)
    {
        case ENODEV:
        case ENOENT:
        case ENXIO:  return { Kind::gone, std::strerror (-negativeErrno) };
        case EBUSY:  return { Kind::busy, std::strerror (-negativeErrno) };
        case EACCES:
        case EPERM:  return { Kind::denied, std::strerror (-negativeErrno) };
        default:     break;
    }
    return { Kind::failed, negativeErrno < 0 ? juce::String (std::strerror (-negativeErrno)) : juce::String() };
}

StreamMidiOutPort::StreamMidiOutPort (std::unique_ptr<OutputByteStream> s, StreamSendLimits l)
    : stream (std::move (s)), limits (l)
{
}

StreamMidiOutPort::~StreamMidiOutPort() = default;

PortFailure StreamMidiOutPort::checkPresence()
{
    if (failure.endsThePort())
        return failure;
    // Nothing is sent: the count of bytes still in the device fails once it has gone. On a raw
    // MIDI device this is one status ioctl (no wait, nothing drained); once the kernel has
    // disconnected the card it answers -ENODEV at once, as every later write does.
    const long unsent = stream->unsentBytes();
    if (unsent >= 0)
        return {};
    if (auto gone = streamFailure (static_cast<int> (unsent)); gone.kind == PortFailure::Kind::gone)
    {
        failure = gone;
        stream->dropUnsent(); // lets the device go now
        return failure;
    }
    return {};
}

SendOutcome StreamMidiOutPort::sendSysEx (const std::uint8_t* body, int bodyLength)
{
    // Once gone, gone: every later send fails at once, as the device would.
    if (failure.endsThePort())
        return { false, failure };
    failure = {};
    sysex::frame (message, body, bodyLength);

    // Whatever JUCE thread sends (the update thread) is the one whose exit request counts.
    int error = 0;
    const auto result = sendWholeMessage (*stream, message.data(), message.size(),
                                          [] { return juce::Thread::currentThreadShouldExit(); }, limits, &error);
    if (result == StreamSendResult::failed)
        failure = error < 0 ? streamFailure (error)
                            : PortFailure { PortFailure::Kind::notAnswering,
                                            "the device took nothing for " + juce::String (limits.stallLimitMs) + " ms" };
    if (result != StreamSendResult::sent)
        stream->dropUnsent(); // the rest of a message given up on is of no use to the pedal
    return { result == StreamSendResult::sent, failure };
}
