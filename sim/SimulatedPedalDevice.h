#pragma once

#include "protocol/DeviceFirmData.h"

#include "sim/InMemoryMidiPortLayer.h"
#include "sim/ByteLinkOutlets.h"
#include "sim/PedalSimulator.h"

#include <memory>
#include <optional>

// A simulated pedal plugged into an in-process MIDI layer as one device: an input and an
// output of the same name. What the updater sends to the output reaches the pedal; the pedal's
// answers arrive at whoever opened the input.
class SimulatedPedalDevice final
{
public:
    enum class Delivery
    {
        synchronous, // answers leave on the thread that sent the request, before its send returns;
                     // later answers when the owner calls advanceClock
        ownThread    // a thread of the device delivers every answer, timed by the real clock
    };

    // The updater's output reaches the pedal as bytes through a pipe that the pedal reads at
    // bytesPerSecond, instead of as whole messages.
    struct ByteLink
    {
        double bytesPerSecond = 3125.0; // 5-pin MIDI; USB-MIDI carries about 50000
        // The output hands each message over in one write without waiting for room, losing
        // what does not fit, as the old sequencer-bridge path did; otherwise it is the
        // updater's own byte-stream output, which waits for room and never loses a byte.
        bool bridgeModel = false;
    };

    SimulatedPedalDevice (InMemoryMidiPortLayer& layer, pedalsim::PedalBehaviour behaviour, Delivery delivery,
                          const juce::String& deviceName = simulatedPedalName);
    SimulatedPedalDevice (InMemoryMidiPortLayer& layer, pedalsim::PedalBehaviour behaviour, Delivery delivery,
                          ByteLink byteLink, const juce::String& deviceName = simulatedPedalName);

    // Unplugs the device. Ports the updater still holds stay open but hear nothing more, and
    // what is sent to them is dropped (through a byte link: the send fails).
    ~SimulatedPedalDevice();

    pedalsim::PedalSimulator& pedal();

    // Synchronous delivery: moves the pedal's clock on and delivers what has become due.
    // With its own thread the device follows the real clock and ignores this.
    void advanceClock (int milliseconds);

    // Byte link only. What went through it, over every time the output was opened.
    const pedalsim::LinkCounters& linkCounters() const;

    // Byte link only: the cable is pulled. The updater's sends fail from now on and its output
    // cannot be opened again; bytes still on their way are lost.
    void unplugLink();
    // The same once that many bytes have crossed the link, counted from when the output was
    // opened (for an output opened later: from then).
    void unplugLinkAfter (std::uint64_t bytes);

    struct Link;

private:
    SimulatedPedalDevice (InMemoryMidiPortLayer& layer, pedalsim::PedalBehaviour behaviour, Delivery delivery,
                          std::optional<ByteLink> byteLink, const juce::String& deviceName);

    InMemoryMidiPortLayer& layer;
    const juce::String name;
    int inputDevice = 0, outputDevice = 0; // the layer's numbers: another device may share the name
    std::shared_ptr<Link> link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedPedalDevice)
};
