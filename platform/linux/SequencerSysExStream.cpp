#include "platform/linux/SequencerSysExStream.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace
{
// What the kernel answers when the receiver's FIFO cannot take an event.
bool receiverHadNoRoom (int error)
{
    return error == -EAGAIN || error == -ENOMEM || error == -ENOSPC;
}
} // namespace

SequencerSysExStream::SequencerSysExStream (std::unique_ptr<SequencerEventWriter> w, int stallLimit)
    : writer (std::move (w)), stallLimitMs (stallLimit)
{
}

// Any message in one write: a message cut into separate writes could be lost in part.
std::size_t SequencerSysExStream::maxPieceBytes() const
{
    return std::numeric_limits<std::size_t>::max();
}

long SequencerSysExStream::write (const std::uint8_t* data, std::size_t size)
{
    for (std::size_t offset = 0; offset < size;)
    {
        const auto piece = std::min (sequencerfifo::maxEventBytes, size - offset);
        const int result = writer->writeSysExEvent (data + offset, piece);
        if (result == -EINTR)
            continue; // not delivered, and nothing was lost: the same event again
        if (receiverHadNoRoom (result))
            return -EAGAIN; // the pieces before it are gone with the FIFO: nothing was taken
        if (result < 0)
            return result;
        offset += piece;
    }
    pausedSinceDeliveryMs = 0;
    return static_cast<long> (size);
}

int SequencerSysExStream::waitForRoom (int timeoutMs)
{
    if (pausedSinceDeliveryMs >= stallLimitMs)
    {
        pausedSinceDeliveryMs = 0; // the next send is given the whole limit again
        return -ETIMEDOUT;
    }
    const int pauseMs = std::max (timeoutMs, 1);
    writer->pause (pauseMs);
    pausedSinceDeliveryMs += pauseMs;
    return 1;
}

// A delivered event is in the receiver's FIFO: nothing of ours waits to leave.
long SequencerSysExStream::unsentBytes()
{
    return 0;
}

void SequencerSysExStream::dropUnsent()
{
    // Nothing to drop: a message is in the receiver's FIFO or was never taken.
}
