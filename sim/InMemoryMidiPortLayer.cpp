/*
 * Models a MIDI service as lists of named devices and open ports in one shared Bus. Opening a port
 * copies what it needs from the device's entry, and the port then holds the Bus by shared pointer,
 * so it may outlive the layer. Messages to an output go straight to the device's receiver on the
 * sender's thread, or into its link. Messages to an input reach the open ports through
 * deliverToInput(), which takes the bus lock first and then each matching port's callback lock.
 */
#include "sim/InMemoryMidiPortLayer.h"

#include "protocol/SysExMessages.h"

#include <algorithm>

struct InMemoryMidiPortLayer::Bus
{
    struct InputDevice
    {
        int id;
        juce::String name;
    };

    struct OutputDevice
    {
        int id;
        juce::String name;
        Receiver receiver;
        // Looked at before receiver when the output is opened. addOutputDevice() leaves this one
        // empty and addLinkedOutputDevice() leaves the receiver empty.
        OutputOpener opener;
    };

    struct InputPort;

    mutable std::mutex lock;
    std::vector<InputDevice> inputs;
    // Shared by inputs and outputs and only ever counted up, so a number names one device in
    // either list and is not used again after a removal.
    int nextId = 1;
    std::vector<OutputDevice> outputs;
    // Names, not numbers: an entry refuses each device that carries the name, inputs and outputs
    // alike.
    std::vector<juce::String> refusing;
    PortFailure refusal; // what a refused output is said to have failed with
    // Not owned. A port enters itself when constructed and takes itself out when destroyed, both
    // under the lock, so a pointer read here is good for as long as the lock is held.
    std::vector<InputPort*> openInputs;
    int openOutputs = 0;

    bool refuses (const juce::String& name) const
    {
        return std::find (refusing.begin(), refusing.end(), name) != refusing.end();
    }

    bool listsInput (int id) const
    {
        return std::any_of (inputs.begin(), inputs.end(), [id] (const InputDevice& d) { return d.id == id; });
    }

    bool listsOutput (int id) const
    {
        return std::any_of (outputs.begin(), outputs.end(), [id] (const OutputDevice& d) { return d.id == id; });
    }
};

struct InMemoryMidiPortLayer::Bus::InputPort final : public MidiInPort
{
    InputPort (std::shared_ptr<Bus> b, int device, juce::String n, juce::MidiInputCallback* cb)
        : bus (std::move (b)), deviceId (device), name (std::move (n)), callback (cb)
    {
        // All members are initialised before this body runs, so a delivery may find the port as
        // soon as it is listed. Until start() such a message is turned away, not kept for later.
        const std::lock_guard<std::mutex> guard (bus->lock);
        bus->openInputs.push_back (this);
    }

    ~InputPort() override
    {
        // Waits for a running callback. Deliveries also hold the bus lock while they use the port,
        // so the removal below waits for them too. A port must therefore not be destroyed from
        // inside its own callback, where the thread already holds both locks and neither is
        // recursive.
        stop();
        const std::lock_guard<std::mutex> guard (bus->lock);
        bus->openInputs.erase (std::remove (bus->openInputs.begin(), bus->openInputs.end(), this),
                               bus->openInputs.end());
    }

    void start() override
    {
        const std::lock_guard<std::mutex> guard (callbackLock);
        started = true;
    }

    // Waits for a delivery in progress, as a MIDI service's stop() does.
    void stop() override
    {
        const std::lock_guard<std::mutex> guard (callbackLock);
        started = false;
    }

    // Listed as long as its device is: removing the device is an unplug.
    bool stillPresent() override
    {
        const std::lock_guard<std::mutex> guard (bus->lock);
        // By number, not by name: where two devices share a name, removing one leaves the other's
        // ports present.
        return bus->listsInput (deviceId);
    }

    // Never dereferenced: it only tells this port's messages from other ports' messages.
    const juce::MidiInput* source() const noexcept override
    {
        return reinterpret_cast<const juce::MidiInput*> (&sourceTag);
    }

    // The callback runs with callbackLock held, which is why a stop() that has returned means no
    // callback is still running. Returns false, and so is not counted as delivered, when the port
    // is not started, has no callback or the message is empty.
    bool deliver (const std::uint8_t* message, int length)
    {
        const std::lock_guard<std::mutex> guard (callbackLock);
        if (! started || callback == nullptr || length <= 0)
            return false;
        callback->handleIncomingMidiMessage (const_cast<juce::MidiInput*> (source()),
                                             juce::MidiMessage (message, length));
        return true;
    }

    std::shared_ptr<Bus> bus;
    int deviceId;
    juce::String name;
    juce::MidiInputCallback* callback;
    std::mutex callbackLock;
    bool started = false;
    // Only its address is used, which differs between ports that exist at the same time.
    char sourceTag = 0;
};

namespace
{
class OutputPort final : public MidiOutPort
{
public:
    OutputPort (std::shared_ptr<InMemoryMidiPortLayer::Bus> b, int device, InMemoryMidiPortLayer::Receiver r,
                std::unique_ptr<MidiOutPort> inner = {})
        : bus (std::move (b)), deviceId (device), receiver (std::move (r)), link (std::move (inner))
    {
        const std::lock_guard<std::mutex> guard (bus->lock);
        ++bus->openOutputs;
    }

    ~OutputPort() override
    {
        const std::lock_guard<std::mutex> guard (bus->lock);
        --bus->openOutputs;
    }

    SendOutcome sendSysEx (const std::uint8_t* body, int bodyLength) override
    {
        // The link gets the body as it came and its outcome is returned unchanged; the framing
        // below is only for a plain receiver.
        if (link != nullptr)
            return link->sendSysEx (body, bodyLength);
        sysex::frame (message, body, bodyLength);
        // This port takes no lock for the call, so the receiver may answer at once through
        // deliverToInput(), which needs the bus lock. The bytes lie in a buffer that the next send
        // uses again, so a receiver that wants them later must copy them. Without a receiver the
        // send still succeeds.
        if (receiver)
            receiver (message.data(), static_cast<int> (message.size()));
        return { true, {} };
    }

    // Gone once its device is no longer listed (removed: unplugged), or once its link says so.
    PortFailure checkPresence() override
    {
        // The link is asked before the bus lock is taken, and its own failure is reported ahead of
        // a removed device.
        if (link != nullptr)
            if (auto failure = link->checkPresence(); failure.kind != PortFailure::Kind::none)
                return failure;
        const std::lock_guard<std::mutex> guard (bus->lock);
        if (bus->listsOutput (deviceId))
            return {};
        return { PortFailure::Kind::gone, "the device was removed" };
    }

private:
    std::shared_ptr<InMemoryMidiPortLayer::Bus> bus;
    const int deviceId;
    InMemoryMidiPortLayer::Receiver receiver;
    std::unique_ptr<MidiOutPort> link;
    std::vector<std::uint8_t> message;
};
} // namespace

InMemoryMidiPortLayer::InMemoryMidiPortLayer() : bus (std::make_shared<Bus>()) {}
InMemoryMidiPortLayer::~InMemoryMidiPortLayer() = default;

int InMemoryMidiPortLayer::addInputDevice (const juce::String& name)
{
    const std::lock_guard<std::mutex> guard (bus->lock);
    bus->inputs.push_back ({ bus->nextId, name });
    // The device gets the number before the step: with nextId at 3 it becomes 3 and the next
    // device 4. Both happen under the lock, so two threads cannot be given the same number.
    return bus->nextId++;
}

int InMemoryMidiPortLayer::addOutputDevice (const juce::String& name, Receiver receiver)
{
    const std::lock_guard<std::mutex> guard (bus->lock);
    bus->outputs.push_back ({ bus->nextId, name, std::move (receiver), {} });
    return bus->nextId++;
}

int InMemoryMidiPortLayer::addLinkedOutputDevice (const juce::String& name, OutputOpener opener)
{
    const std::lock_guard<std::mutex> guard (bus->lock);
    bus->outputs.push_back ({ bus->nextId, name, {}, std::move (opener) });
    return bus->nextId++;
}

// Only the listing goes. Ports already open stay registered until their owner destroys them, and
// learn of the removal from stillPresent().
void InMemoryMidiPortLayer::removeInputDevice (const juce::String& name)
{
    const std::lock_guard<std::mutex> guard (bus->lock);
    bus->inputs.erase (std::remove_if (bus->inputs.begin(), bus->inputs.end(),
                                       [&] (const Bus::InputDevice& d) { return d.name == name; }),
                       bus->inputs.end());
}

void InMemoryMidiPortLayer::removeOutputDevice (const juce::String& name)
{
    const std::lock_guard<std::mutex> guard (bus->lock);
    bus->outputs.erase (std::remove_if (bus->outputs.begin(), bus->outputs.end(),
                                        [&] (const Bus::OutputDevice& d) { return d.name == name; }),
                        bus->outputs.end());
}

void InMemoryMidiPortLayer::removeDevice (int id)
{
    const std::lock_guard<std::mutex> guard (bus->lock);
    bus->inputs.erase (std::remove_if (bus->inputs.begin(), bus->inputs.end(),
                                       [&] (const Bus::InputDevice& d) { return d.id == id; }),
                       bus->inputs.end());
    bus->outputs.erase (std::remove_if (bus->outputs.begin(), bus->outputs.end(),
                                        [&] (const Bus::OutputDevice& d) { return d.id == id; }),
                        bus->outputs.end());
}

int InMemoryMidiPortLayer::deliverToInput (int id, const std::uint8_t* message, int length)
{
    const std::lock_guard<std::mutex> guard (bus->lock);
    int delivered = 0;
    for (auto* port : bus->openInputs)
        if (port->deviceId == id)
            delivered += port->deliver (message, length) ? 1 : 0;
    return delivered;
}

void InMemoryMidiPortLayer::setRefusesToOpen (const juce::String& name, bool refuses, PortFailure why)
{
    const std::lock_guard<std::mutex> guard (bus->lock);
    bus->refusal = std::move (why);
    // Taken out first in either case, so refusing a name twice leaves one entry, and lifting a
    // refusal that was never set does nothing.
    bus->refusing.erase (std::remove (bus->refusing.begin(), bus->refusing.end(), name), bus->refusing.end());
    if (refuses)
        bus->refusing.push_back (name);
}

int InMemoryMidiPortLayer::deliverToInput (const juce::String& name, const std::uint8_t* message, int length)
{
    // Held across the callbacks so that no port can be closed under a delivery.
    const std::lock_guard<std::mutex> guard (bus->lock);
    int delivered = 0;
    // Callbacks run with the bus lock held, so they must not call back into this layer on the same
    // thread: opening a port or listing the devices there would wait for a lock the thread itself
    // holds.
    for (auto* port : bus->openInputs)
        if (port->name == name)
            delivered += port->deliver (message, length) ? 1 : 0;
    return delivered;
}

int InMemoryMidiPortLayer::openInputPorts() const
{
    const std::lock_guard<std::mutex> guard (bus->lock);
    return static_cast<int> (bus->openInputs.size());
}

int InMemoryMidiPortLayer::openOutputPorts() const
{
    const std::lock_guard<std::mutex> guard (bus->lock);
    return bus->openOutputs;
}

juce::StringArray InMemoryMidiPortLayer::getInputDeviceNames()
{
    const std::lock_guard<std::mutex> guard (bus->lock);
    // The order is that of the device list, since a name's position is the index openInput()
    // expects.
    juce::StringArray names;
    for (const auto& device : bus->inputs)
        names.add (device.name);
    return names;
}

juce::StringArray InMemoryMidiPortLayer::getOutputDeviceNames()
{
    const std::lock_guard<std::mutex> guard (bus->lock);
    juce::StringArray names;
    for (const auto& device : bus->outputs)
        names.add (device.name);
    return names;
}

std::unique_ptr<MidiInPort> InMemoryMidiPortLayer::openInput (int index, const juce::String& name,
                                                              juce::MidiInputCallback* callback)
{
    int device = 0;
    {
        const std::lock_guard<std::mutex> guard (bus->lock);
        // Index and name must both match, because the list may have changed since the caller read
        // it. With A and B listed and A then removed, opening index 0 as A finds B there and
        // returns null.
        if (index < 0 || index >= static_cast<int> (bus->inputs.size()) || bus->inputs[(size_t) index].name != name)
            return {};
        if (bus->refuses (name))
            return {};
        device = bus->inputs[(size_t) index].id;
    }
    // Made after the lock is released: the port's constructor takes the same lock, which is not
    // recursive.
    return std::make_unique<Bus::InputPort> (bus, device, name, callback);
}

OutputOpened InMemoryMidiPortLayer::openOutput (int index, const juce::String& name)
{
    Receiver receiver;
    OutputOpener opener;
    int device = 0;
    {
        const std::lock_guard<std::mutex> guard (bus->lock);
        if (index < 0 || index >= static_cast<int> (bus->outputs.size()) || bus->outputs[(size_t) index].name != name)
            return {};
        // Only a set refusal carries a reason; a stale index or name gives an empty result.
        if (bus->refuses (name))
            return { nullptr, bus->refusal };
        // Copied, so that the device may be removed by another thread while the opener runs
        // without the lock.
        receiver = bus->outputs[(size_t) index].receiver;
        opener = bus->outputs[(size_t) index].opener;
        device = bus->outputs[(size_t) index].id;
    }
    // Opened outside the lock: a link may take its time to set up.
    if (opener)
    {
        auto link = opener();
        if (link == nullptr)
            return {};
        return { std::make_unique<OutputPort> (bus, device, Receiver {}, std::move (link)), {} };
    }
    return { std::make_unique<OutputPort> (bus, device, std::move (receiver)), {} };
}
