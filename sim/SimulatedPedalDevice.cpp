#include "sim/SimulatedPedalDevice.h"

#include "sim/RealTimeDriver.h"

#include <mutex>

// Shared with the receiver that the layer hands to every output port opened on this device,
// so a port that outlives the device finds it detached instead of gone.
struct SimulatedPedalDevice::Link
{
    Link (pedalsim::PedalBehaviour behaviour) : pedal (std::move (behaviour)) {}

    void receive (const std::uint8_t* message, int length)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! attached)
            return;
        if (driver != nullptr)
            driver->post (message, length);
        else
            pedal.receive (message, length);
    }

    // Held while a request is handled, so the destructor can wait for one on another thread.
    std::mutex lock;
    bool attached = true;
    pedalsim::PedalSimulator pedal;
    std::unique_ptr<pedalsim::RealTimeDriver> driver;
};

SimulatedPedalDevice::SimulatedPedalDevice (InMemoryMidiPortLayer& l, pedalsim::PedalBehaviour behaviour,
                                            Delivery delivery, const juce::String& deviceName)
    : layer (l), name (deviceName), link (std::make_shared<Link> (std::move (behaviour)))
{
    link->pedal.setSender ([this] (const std::uint8_t* message, int length)
                           { layer.deliverToInput (name, message, length); });
    if (delivery == Delivery::ownThread)
        link->driver = std::make_unique<pedalsim::RealTimeDriver> (link->pedal);

    layer.addInputDevice (name);
    layer.addOutputDevice (name, [weak = std::weak_ptr<Link> (link)] (const std::uint8_t* message, int length)
                           {
                               if (auto alive = weak.lock())
                                   alive->receive (message, length);
                           });
}

SimulatedPedalDevice::~SimulatedPedalDevice()
{
    layer.removeOutputDevice (name);
    layer.removeInputDevice (name);
    {
        const std::lock_guard<std::mutex> guard (link->lock);
        link->attached = false;
    }
    if (link->driver != nullptr)
        link->driver->stop();
    link->pedal.setSender (nullptr);
}

pedalsim::PedalSimulator& SimulatedPedalDevice::pedal() { return link->pedal; }

void SimulatedPedalDevice::advanceClock (int milliseconds)
{
    const std::lock_guard<std::mutex> guard (link->lock);
    if (link->attached && link->driver == nullptr)
        link->pedal.advanceClock (milliseconds);
}
