#pragma once

#include "platform/linux/SequencerSysExStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// The receiving program's side of a sequencer connection, as the kernel and JUCE's input
// treat it: an input FIFO counted in cells with an overflow mark, and a reader that joins
// SysEx pieces up to the F7.
namespace fifomodel
{
using Bytes = std::vector<std::uint8_t>;

class ReceiverFifo
{
public:
    explicit ReceiverFifo (std::size_t cells = sequencerfifo::defaultCells) : poolCells (cells) {}

    // A direct event arriving: refused when it does not fit (-EAGAIN), or could never fit
    // (-ENOMEM); either way the FIFO is marked overflowed.
    int deliver (const std::uint8_t* data, std::size_t size)
    {
        const auto cells = sequencerfifo::cellsForEvent (size);
        if (cells > poolCells)
        {
            overflowed = true;
            return -ENOMEM;
        }
        if (cells > poolCells - cellsInUse)
        {
            overflowed = true;
            return -EAGAIN;
        }
        events.emplace_back (data, data + size);
        cellsInUse += cells;
        peakCells = std::max (peakCells, cellsInUse);
        return 0;
    }

    // One read by the program. After an overflow the read fails (-ENOSPC) and the FIFO is
    // emptied, whatever it held. False when there was nothing to read.
    bool readOne()
    {
        if (overflowed)
        {
            events.clear();
            cellsInUse = 0;
            overflowed = false;
            ++overflowsSeen;
            return true;
        }
        if (events.empty())
            return false;
        join (events.front());
        cellsInUse -= sequencerfifo::cellsForEvent (events.front().size());
        events.pop_front();
        return true;
    }

    void readAll()
    {
        while (readOne())
        {
        }
    }

    std::size_t cellsUsed() const { return cellsInUse; }

    std::vector<Bytes> messages; // every SysEx the program took as complete, in order
    std::size_t peakCells = 0;
    int overflowsSeen = 0;

private:
    // As JUCE's input: an F0 starts a SysEx afresh (an unfinished one is dropped), the F7
    // completes it, and data bytes outside a SysEx are no SysEx at all.
    void join (const Bytes& event)
    {
        for (const auto byte : event)
        {
            if (byte == 0xF0)
            {
                pending.assign (1, byte);
                inSysEx = true;
                continue;
            }
            if (! inSysEx)
                continue;
            pending.push_back (byte);
            if (byte == 0xF7)
            {
                messages.push_back (pending);
                inSysEx = false;
            }
        }
    }

    const std::size_t poolCells;
    std::size_t cellsInUse = 0;
    bool overflowed = false;
    std::deque<Bytes> events;
    Bytes pending;
    bool inSysEx = false;
};

// The sender's seam on the model: events go into the FIFO, and a pause is time in which the
// receiver does whatever duringPause says. A receiver on its own thread can also read between
// two events of one message: beforeEachEvent says what it does then.
class ModelEventWriter final : public SequencerEventWriter
{
public:
    struct Counts
    {
        int eventsOffered = 0;
        int pauses = 0;
        long pausedMs = 0;
    };

    ModelEventWriter (ReceiverFifo& f, Counts& c, std::function<void()> receiverDuringPause,
                      std::function<void()> receiverBeforeEachEvent = {})
        : fifo (f), counts (c), duringPause (std::move (receiverDuringPause)),
          beforeEachEvent (std::move (receiverBeforeEachEvent))
    {
    }

    int writeSysExEvent (const std::uint8_t* data, std::size_t size) override
    {
        ++counts.eventsOffered;
        if (beforeEachEvent)
            beforeEachEvent();
        return fifo.deliver (data, size);
    }

    void pause (int milliseconds) override
    {
        ++counts.pauses;
        counts.pausedMs += milliseconds;
        if (duringPause)
            duringPause();
    }

private:
    ReceiverFifo& fifo;
    Counts& counts;
    std::function<void()> duringPause;
    std::function<void()> beforeEachEvent;
};
} // namespace fifomodel
