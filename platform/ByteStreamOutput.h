#pragma once

#include "platform/MidiPortLayer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// An output that takes bytes as fast as its device drains them and no faster: a sound card's
// raw MIDI output, a sequencer port taking small SysEx events, or (for the simulated pedal)
// a pipe read at a link's speed. Nothing here blocks for long; the caller waits for room.
class OutputByteStream
{
public:
    virtual ~OutputByteStream() = default;

    // The most bytes one write() may be given. A stream that takes a piece whole or not at
    // all (a sequencer event) says how large a piece may be.
    virtual std::size_t maxPieceBytes() const = 0;

    // Never blocks. Returns the number of bytes taken (at least 1), or -EAGAIN when there is
    // no room now, -EINTR when interrupted, another negative errno when the device failed.
    virtual long write (const std::uint8_t* data, std::size_t size) = 0;

    // Waits up to timeoutMs for room. Returns > 0 when there is room, 0 on time-out, a
    // negative errno when the device failed.
    virtual int waitForRoom (int timeoutMs) = 0;

    // Bytes taken but not yet gone out of this computer, or a negative errno.
    virtual long unsentBytes() = 0;

    // Throws away what was taken but has not gone out. A raw MIDI output left holding bytes
    // is drained on close, for up to 10 s when the device has gone: dropped, it closes at once.
    // A device that has gone refuses the drop too; such a stream lets the device go here.
    virtual void dropUnsent() = 0;
};

enum class StreamSendResult
{
    sent,      // every byte taken and gone out
    failed,    // the device failed, or stopped taking bytes for longer than the stall limit
    abandoned  // the sender gave up (its thread was asked to exit)
};

struct StreamSendLimits
{
    int roomWaitSliceMs = 10;         // how often a full stream looks at the abandon question
    int drainPollMicroseconds = 250;  // how often the unsent count is read while it drains
    int stallLimitMs = 5000;          // no progress for this long is a failed device
};

// Writes the whole message, in pieces, waiting for room whenever the stream is full (so the
// device itself paces the transfer), then waits until the stream has sent it all. Between
// waits it asks shouldAbandon; a message given up half-way is closed with F7 when there is
// room, so the receiver does not take the next message as its continuation. On failed,
// deviceError (when given) holds the stream's negative errno, or 0 for a device that stopped
// taking bytes.
StreamSendResult sendWholeMessage (OutputByteStream& stream, const std::uint8_t* data, std::size_t size,
                                   const std::function<bool()>& shouldAbandon, StreamSendLimits limits = {},
                                   int* deviceError = nullptr);

// What a device's negative errno means for its port, with the system's words for it: -ENODEV
// (and a sequencer's -ENOENT, -ENXIO) a device that has gone, -EBUSY one another program holds,
// -EACCES and -EPERM one this user may not open.
PortFailure streamFailure (int negativeErrno);

// A MIDI output port on a byte stream: each SysEx leaves whole, paced by the device, and the
// send returns when it has left. Gives up when the sending thread is asked to exit. What a
// failed or abandoned send leaves in the stream is dropped, so the port closes at once.
class StreamMidiOutPort final : public MidiOutPort
{
public:
    explicit StreamMidiOutPort (std::unique_ptr<OutputByteStream> stream, StreamSendLimits limits = {});
    ~StreamMidiOutPort() override;

    SendOutcome sendSysEx (const std::uint8_t* body, int bodyLength) override;
    PortFailure checkPresence() override;

private:
    std::unique_ptr<OutputByteStream> stream;
    StreamSendLimits limits;
    std::vector<std::uint8_t> message;
    PortFailure failure; // of the last send; one that endsThePort() meets every later send
};
