#pragma once

#include "platform/MidiPortLayer.h"
#include "sim/LinkCounters.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The simulated pedal's byte link (sim/ByteLink.h) as the device plugs it in. It needs a pipe
// one thread waits on while another wakes it; the build chooses ByteLinkOutlets.cpp where the
// system has one and NoByteLink.cpp where it has not (sim/CMakeLists.txt).
namespace pedalsim
{
// Why this build has no byte link; nothing where it has one.
std::optional<std::string> byteLinkUnavailable();

// The pedal's end of every byte link the updater's output opens.
class ByteLinkOutlets
{
public:
    using Deliver = std::function<void (const std::uint8_t* message, int length)>; // the pedal's input

    virtual ~ByteLinkOutlets() = default;

    // A new link each time the updater's output is opened; null once the cable is pulled.
    virtual std::unique_ptr<MidiOutPort> open() = 0;
    // The cable is pulled: every link closes and none opens again. Waits for their threads.
    virtual void unplug() = 0;
    // The same once that many bytes have crossed a link.
    virtual void unplugAfter (std::uint64_t bytes) = 0;
};

// Null where there is no byte link. bridgeModel: each message handed over in one write,
// losing what does not fit (SequencerBridgeModelPort).
std::unique_ptr<ByteLinkOutlets> makeByteLinkOutlets (double bytesPerSecond, bool bridgeModel,
                                                      ByteLinkOutlets::Deliver deliver,
                                                      std::shared_ptr<LinkCounters> counters);
} // namespace pedalsim
