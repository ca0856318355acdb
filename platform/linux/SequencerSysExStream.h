#pragma once

#include "platform/ByteStreamOutput.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The sending end of a sequencer connection to a program's port, as the kernel treats it.
class SequencerEventWriter
{
public:
    virtual ~SequencerEventWriter() = default;

    // Puts one direct SysEx event straight into the receiving client's input FIFO. Returns 0
    // when it is there; -EAGAIN, -ENOMEM or -ENOSPC when the FIFO had no room for it (the
    // kernel then marks the FIFO overflowed, and the receiver's next read empties it); another
    // negative errno when the port is gone.
    virtual int writeSysExEvent (const std::uint8_t* data, std::size_t size) = 0;

    // Lets time pass so that the receiver can read. Nothing on the sending side shows when
    // it has: the receiver's room cannot be polled for.
    virtual void pause (int milliseconds) = 0;
};

// The receiving client's input FIFO holds 200 cells unless the receiver asked for another
// size. An event of N SysEx bytes takes 1 + ceil(N / 28) of them: a header cell, then 28
// bytes a cell. A code packet is 4,700 bytes: in 256-byte events it took 18 x 11 + 5 = 203
// cells, more than the whole FIFO; as one event it takes 1 + 168 = 169, leaving 31 for short
// messages the receiver has not read yet. Events are therefore at most 180 cells (5,012
// bytes); only a longer message goes in several events.
namespace sequencerfifo
{
inline constexpr std::size_t defaultCells = 200;
inline constexpr std::size_t bytesPerCell = 28;
inline constexpr std::size_t maxCellsPerEvent = 180;
inline constexpr std::size_t maxEventBytes = (maxCellsPerEvent - 1) * bytesPerCell; // 5,012

constexpr std::size_t cellsForEvent (std::size_t bytes) { return 1 + (bytes + bytesPerCell - 1) / bytesPerCell; }

static_assert (cellsForEvent (maxEventBytes) == maxCellsPerEvent);
static_assert (cellsForEvent (4700) == 169);
} // namespace sequencerfifo

// A program's port as an output byte stream. Direct events have no flow control, and a
// refused event costs the receiver everything it had not read, earlier events of the same
// message included; so a message is taken whole or not at all. When the receiver's FIFO has
// no room, write() reports that nothing was taken, and the waits that follow (the send loop
// asks for room before it writes the message again) give the receiver time to read. A
// message still refused after stallLimitMs of those waits is a failed send.
class SequencerSysExStream final : public OutputByteStream
{
public:
    explicit SequencerSysExStream (std::unique_ptr<SequencerEventWriter> writer,
                                   int stallLimitMs = StreamSendLimits {}.stallLimitMs);

    std::size_t maxPieceBytes() const override;
    long write (const std::uint8_t* data, std::size_t size) override;
    int waitForRoom (int timeoutMs) override;
    long unsentBytes() override;
    void dropUnsent() override;

private:
    std::unique_ptr<SequencerEventWriter> writer;
    const int stallLimitMs;
    long pausedSinceDeliveryMs = 0;
};
