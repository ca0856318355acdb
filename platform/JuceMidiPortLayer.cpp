/*
 * Lists and opens MIDI ports, taking the lists and inputs from JUCE and handing outputs to
 * systemmidi. A caller picks a position and name from a list of names; opening looks both up again
 * in a fresh list and goes on with the identifier found there. The layer keeps no list between
 * calls, so a choice that has gone stale is refused instead of opening another name's device. The
 * service methods are static and need no port.
 */
#include "platform/JuceMidiPortLayer.h"

#include <algorithm>

#include "platform/OutsideText.h"
#include "platform/SystemMidi.h"
#include "platform/SystemWords.h"

namespace
{
// Keeps the order of the devices, because a position in these names is later used as a position in
// the device list.
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& device : devices)
        names.add (device.name);
    return names;
}

// JUCE opens devices by identifier; the position is applied to the list of this moment, and
// only while it still shows the name the user chose.
juce::String identifierAt (const juce::Array<juce::MidiDeviceInfo>& devices, int index, const juce::String& name)
{
    // If the first of two devices "A" and "B" is unplugged, B moves to position 0, and a request
    // for position 1 is refused. Devices sharing a name are told apart by position alone.
    if (! juce::isPositiveAndBelow (index, devices.size()) || devices.getReference (index).name != name)
        return {};
    return devices.getReference (index).identifier;
}

class JuceMidiInPort final : public MidiInPort
{
public:
    JuceMidiInPort (std::unique_ptr<juce::MidiInput> d, juce::String id) : device (std::move (d)), identifier (std::move (id)) {}
    void start() override { device->start(); }
    void stop() override { device->stop(); }
    const juce::MidiInput* source() const noexcept override { return device.get(); }

    // The system's list of this moment: an unplugged device leaves it.
    bool stillPresent() override
    {
        const auto devices = juce::MidiInput::getAvailableDevices();
        // Compares identifiers, since another device with the same name would otherwise pass for
        // this one.
        return std::any_of (devices.begin(), devices.end(),
                            [this] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
    }

private:
    std::unique_ptr<juce::MidiInput> device;
    const juce::String identifier;
};
} // namespace

juce::StringArray JuceMidiPortLayer::getInputDeviceNames()
{
    return namesOf (juce::MidiInput::getAvailableDevices());
}

juce::StringArray JuceMidiPortLayer::getOutputDeviceNames()
{
    return namesOf (juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiInPort> JuceMidiPortLayer::openInput (int index, const juce::String& name,
                                                          juce::MidiInputCallback* callback)
{
    const auto id = identifierAt (juce::MidiInput::getAvailableDevices(), index, name);
    if (id.isEmpty())
        return {};
    // The callback hears nothing until start() is called on the returned port.
    if (auto device = juce::MidiInput::openDevice (id, callback))
        return std::make_unique<JuceMidiInPort> (std::move (device), id);
    return {};
}

OutputOpened JuceMidiPortLayer::openOutput (int index, const juce::String& name)
{
    const auto id = identifierAt (juce::MidiOutput::getAvailableDevices(), index, name);
    if (id.isEmpty())
        return {};
    return systemmidi::openOutput (id);
}

PortFailure JuceMidiPortLayer::serviceFailure() { return systemmidi::serviceFailure(); }

juce::String JuceMidiPortLayer::describeServiceFailure (const PortFailure& failure)
{
    // A denied failure reads "service: description", others "service (reason)", with the system's
    // text escaped.
    return juce::String (systemwords::noMidiService())
           + (failure.kind == PortFailure::Kind::denied ? ": " + describePortFailure (failure)
                                                        : " (" + outsidetext::escaped (failure.reason) + ")");
}

bool JuceMidiPortLayer::serviceAvailable (juce::String& why)
{
    const auto failure = serviceFailure();
    if (failure.kind == PortFailure::Kind::none)
        return true;
    // Written only on failure; on success the caller's text stays as it was.
    why = describeServiceFailure (failure);
    return false;
}
void JuceMidiPortLayer::keepServiceErrorsOffTheTerminal() { systemmidi::keepServiceErrorsOffTheTerminal(); }
juce::String JuceMidiPortLayer::lastServiceError() { return systemmidi::lastServiceError(); }
