#pragma once

#include "platform/InMemoryMidiPortLayer.h"
#include "sim/PedalSimulator.h"

#include <memory>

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

    SimulatedPedalDevice (InMemoryMidiPortLayer& layer, pedalsim::PedalBehaviour behaviour, Delivery delivery,
                          const juce::String& deviceName = "Simulated Pedal");

    // Unplugs the device. Ports the updater still holds stay open but hear nothing more, and
    // what is sent to them is dropped.
    ~SimulatedPedalDevice();

    pedalsim::PedalSimulator& pedal();

    // Synchronous delivery: moves the pedal's clock on and delivers what has become due.
    // With its own thread the device follows the real clock and ignores this.
    void advanceClock (int milliseconds);

    struct Link;

private:
    InMemoryMidiPortLayer& layer;
    const juce::String name;
    std::shared_ptr<Link> link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedPedalDevice)
};
