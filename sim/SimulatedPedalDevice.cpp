/*
 * Connects one pedal to the in-memory port layer in both directions. Requests come in through
 * Link::receive(), from the layer's output or from the byte link's callback, and go to the
 * driver's thread when there is one, else straight into the pedal. Answers go out through the
 * pedal's sender to the input device. Teardown depends on its order: ports removed, byte links
 * closed, Link detached, driver stopped, sender cleared.
 */
#include "sim/SimulatedPedalDevice.h"

#include "sim/RealTimeDriver.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

// Shared with the receiver that the layer hands to every output port opened on this device,
// so a port that outlives the device finds it detached instead of gone.
struct SimulatedPedalDevice::Link
{
    Link (pedalsim::PedalBehaviour behaviour) : pedal (std::move (behaviour)) {}

    ~Link() { closeByteLinks(); }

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

    void closeByteLinks()
    {
        if (byteLinks != nullptr)
            byteLinks->unplug();
    }

    // Held while a request is handled, so the destructor can wait for one on another thread.
    std::mutex lock;
    bool attached = true;
    pedalsim::PedalSimulator pedal;
    // Null means synchronous delivery. Declared after the pedal it refers to, so its thread is
    // joined before the pedal is destroyed.
    std::unique_ptr<pedalsim::RealTimeDriver> driver;

    std::shared_ptr<pedalsim::LinkCounters> counters = std::make_shared<pedalsim::LinkCounters>();
    // Null without a byte link. As the last member it is destroyed first, while the lock, pedal
    // and driver that receive() uses still exist.
    std::unique_ptr<pedalsim::ByteLinkOutlets> byteLinks; // its threads call receive()
};

SimulatedPedalDevice::SimulatedPedalDevice (InMemoryMidiPortLayer& l, pedalsim::PedalBehaviour behaviour,
                                            Delivery delivery, const juce::String& deviceName)
    : SimulatedPedalDevice (l, std::move (behaviour), delivery, std::optional<ByteLink>(), deviceName)
{
}

SimulatedPedalDevice::SimulatedPedalDevice (InMemoryMidiPortLayer& l, pedalsim::PedalBehaviour behaviour,
                                            Delivery delivery, ByteLink byteLink, const juce::String& deviceName)
    : SimulatedPedalDevice (l, std::move (behaviour), delivery, std::optional<ByteLink> (byteLink), deviceName)
{
}

SimulatedPedalDevice::SimulatedPedalDevice (InMemoryMidiPortLayer& l, pedalsim::PedalBehaviour behaviour,
                                            Delivery delivery, std::optional<ByteLink> byteLink,
                                            const juce::String& deviceName)
    : layer (l), name (deviceName), link (std::make_shared<Link> (std::move (behaviour)))
{
    // The callback takes a raw pointer because the Link owns these outlets; a shared pointer kept
    // inside them would form a cycle and the Link would never be freed.
    if (byteLink)
        link->byteLinks = pedalsim::makeByteLinkOutlets (
            byteLink->bytesPerSecond, byteLink->bridgeModel,
            [l = link.get()] (const std::uint8_t* message, int length) { l->receive (message, length); }, link->counters);
    inputDevice = layer.addInputDevice (name);
    // This captures the device, which the Link can briefly outlive while a port callback holds it,
    // so the destructor has to clear the sender.
    link->pedal.setSender ([this] (const std::uint8_t* message, int length)
                           { layer.deliverToInput (inputDevice, message, length); });
    // Set before the output is added, because receive() reads this pointer to choose its path and
    // requests can come once the port exists.
    if (delivery == Delivery::ownThread)
        link->driver = std::make_unique<pedalsim::RealTimeDriver> (link->pedal);

    // Held weakly, so a request sent after the device has gone finds no Link to lock and is
    // dropped.
    const std::weak_ptr<Link> weak (link);
    if (byteLink)
        outputDevice = layer.addLinkedOutputDevice (name, [weak]() -> std::unique_ptr<MidiOutPort>
                                     {
                                         if (auto alive = weak.lock(); alive != nullptr && alive->byteLinks != nullptr)
                                             return alive->byteLinks->open();
                                         return {};
                                     });
    else
        outputDevice = layer.addOutputDevice (name, [weak] (const std::uint8_t* message, int length)
                               {
                                   if (auto alive = weak.lock())
                                       alive->receive (message, length);
                               });
}

SimulatedPedalDevice::~SimulatedPedalDevice()
{
    layer.removeDevice (outputDevice);
    layer.removeDevice (inputDevice);
    // Done before taking the lock: the link's threads need that same lock in receive(), so waiting
    // for them while holding it could block for ever.
    link->closeByteLinks();
    {
        // Waits for a request still being handled; whichever comes next sees the Link detached and
        // returns before touching the driver or the pedal.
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
    // With a driver the clock already follows real time, and a manual step would be added on top
    // of it.
    if (link->attached && link->driver == nullptr)
        link->pedal.advanceClock (milliseconds);
}

const pedalsim::LinkCounters& SimulatedPedalDevice::linkCounters() const { return *link->counters; }

void SimulatedPedalDevice::unplugLink() { link->closeByteLinks(); }

void SimulatedPedalDevice::unplugLinkAfter (std::uint64_t bytes)
{
    if (link->byteLinks != nullptr)
        link->byteLinks->unplugAfter (bytes);
}
