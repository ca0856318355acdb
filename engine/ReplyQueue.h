#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// The pedal's answers, in the order they arrived. The protocol numbers no request, so the
// update thread can tell which request an answer belongs to only by counting: a slot the
// newest answer overwrote would lose one whenever two come close together (a pedal catching
// up, an input thread that stalled and delivers a burst), and every later answer would then
// be taken for the wrong request.
//
// One writer (the MIDI input thread) and one reader (the update thread), without a lock.
class ReplyQueue
{
public:
    // Far more than the answers one request can be owed (seven sends of a code packet).
    static constexpr int capacity = 64;

    // MIDI input thread. A full queue drops the answer, as if it had been lost on the way
    // back; the update thread copes with lost answers by counting and resending.
    bool push (std::int32_t outcome)
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;
        slots[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = outcome;
        return true;
    }

    // Update thread: the oldest answer not yet taken.
    bool pop (std::int32_t& outcome)
    {
        const auto scope = fifo.read (1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;
        outcome = slots[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        return true;
    }

    // Update thread: forgets what has arrived so far. Returns how many answers that was.
    int discardAll()
    {
        const int ready = fifo.getNumReady();
        fifo.finishedRead (ready);
        return ready;
    }

private:
    // AbstractFifo keeps one slot free to tell full from empty.
    juce::AbstractFifo fifo { capacity + 1 };
    std::array<std::int32_t, capacity + 1> slots {};
};
