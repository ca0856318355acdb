#include "sim/SimulatedPedalDevice.h"

#include "sim/PipeByteStream.h"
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

    // The updater's output through a byte link: a new pipe and a new reader at the pedal's
    // end each time the output is opened.
    std::unique_ptr<MidiOutPort> openByteLink()
    {
        const std::lock_guard<std::mutex> guard (byteLinkLock);
        if (unplugged || std::any_of (receivers.begin(), receivers.end(), [] (auto& r) { return r->wasPulled(); }))
            return {};
        auto pipe = pedalsim::makeLinkPipe (4096);
        if (! pipe)
            return {};
        receivers.push_back (std::make_unique<pedalsim::ByteLinkReceiver> (
            pipe->readFd, byteLink->bytesPerSecond,
            [this] (const std::uint8_t* message, int length) { receive (message, length); }, counters,
            unplugAfter));

        auto stream = std::make_unique<pedalsim::PipeByteStream> (pipe->writeFd);
        std::unique_ptr<MidiOutPort> port;
        if (byteLink->bridgeModel)
            port = std::make_unique<pedalsim::SequencerBridgeModelPort> (std::move (stream), counters);
        else
            port = std::make_unique<StreamMidiOutPort> (std::move (stream));
        return std::make_unique<pedalsim::CountingMidiOutPort> (std::move (port), counters);
    }

    void closeByteLinks()
    {
        std::vector<std::unique_ptr<pedalsim::ByteLinkReceiver>> closing;
        {
            const std::lock_guard<std::mutex> guard (byteLinkLock);
            unplugged = true;
            closing.swap (receivers);
        }
        // Outside the lock: a receiver may be delivering into receive() right now.
        for (auto& receiver : closing)
            receiver->close();
    }

    void closeByteLinksAfter (std::uint64_t bytes)
    {
        const std::lock_guard<std::mutex> guard (byteLinkLock);
        unplugAfter = bytes;
        for (auto& receiver : receivers)
            receiver->closeAfter (bytes);
    }

    // Held while a request is handled, so the destructor can wait for one on another thread.
    std::mutex lock;
    bool attached = true;
    pedalsim::PedalSimulator pedal;
    std::unique_ptr<pedalsim::RealTimeDriver> driver;

    std::optional<ByteLink> byteLink;
    std::shared_ptr<pedalsim::LinkCounters> counters = std::make_shared<pedalsim::LinkCounters>();
    std::mutex byteLinkLock;
    bool unplugged = false;
    std::uint64_t unplugAfter = pedalsim::ByteLinkReceiver::never;
    std::vector<std::unique_ptr<pedalsim::ByteLinkReceiver>> receivers; // their threads call receive()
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
    link->byteLink = byteLink;
    inputDevice = layer.addInputDevice (name);
    link->pedal.setSender ([this] (const std::uint8_t* message, int length)
                           { layer.deliverToInput (inputDevice, message, length); });
    if (delivery == Delivery::ownThread)
        link->driver = std::make_unique<pedalsim::RealTimeDriver> (link->pedal);

    const std::weak_ptr<Link> weak (link);
    if (byteLink)
        outputDevice = layer.addLinkedOutputDevice (name, [weak]() -> std::unique_ptr<MidiOutPort>
                                     {
                                         if (auto alive = weak.lock())
                                             return alive->openByteLink();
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
    link->closeByteLinks();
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

const pedalsim::LinkCounters& SimulatedPedalDevice::linkCounters() const { return *link->counters; }

void SimulatedPedalDevice::unplugLink() { link->closeByteLinks(); }

void SimulatedPedalDevice::unplugLinkAfter (std::uint64_t bytes) { link->closeByteLinksAfter (bytes); }
