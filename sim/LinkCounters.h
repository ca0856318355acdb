#pragma once

#include <atomic>
#include <cstdint>

namespace pedalsim
{
// What went through a link. Shared by the updater's port and the pedal's end, so either may
// outlive the other.
struct LinkCounters
{
    std::atomic<std::uint64_t> bytesSent { 0 };         // in every message the updater sent
    std::atomic<std::uint64_t> bytesDropped { 0 };      // never entered the link (the bridge model)
    std::atomic<std::uint64_t> bytesDelivered { 0 };    // crossed the link into the pedal's input
    std::atomic<std::uint64_t> messagesDelivered { 0 }; // complete SysEx handed to the pedal
    std::atomic<std::uint64_t> messagesAbandoned { 0 }; // SysEx cut off by the next message's status byte
    std::atomic<std::uint64_t> idleNanoseconds { 0 };   // the link stood free with nothing to carry
};
} // namespace pedalsim
