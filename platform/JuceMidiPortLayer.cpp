#include "platform/JuceMidiPortLayer.h"

namespace
{
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& device : devices)
        names.add (device.name);
    return names;
}

// JUCE opens devices by identifier; the position is applied to the list of this moment.
juce::String identifierAt (const juce::Array<juce::MidiDeviceInfo>& devices, int index)
{
    return juce::isPositiveAndBelow (index, devices.size()) ? devices.getReference (index).identifier
                                                            : juce::String();
}

class JuceMidiInPort final : public MidiInPort
{
public:
    explicit JuceMidiInPort (std::unique_ptr<juce::MidiInput> d) : device (std::move (d)) {}
    void start() override { device->start(); }
    void stop() override { device->stop(); }
    const juce::MidiInput* source() const noexcept override { return device.get(); }

private:
    std::unique_ptr<juce::MidiInput> device;
};

class JuceMidiOutPort final : public MidiOutPort
{
public:
    explicit JuceMidiOutPort (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d)) {}

    void sendSysEx (const std::uint8_t* body, int bodyLength) override
    {
        device->sendMessageNow (juce::MidiMessage::createSysExMessage (body, bodyLength));
    }

private:
    std::unique_ptr<juce::MidiOutput> device;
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

std::unique_ptr<MidiInPort> JuceMidiPortLayer::openInput (int index, juce::MidiInputCallback* callback)
{
    const auto id = identifierAt (juce::MidiInput::getAvailableDevices(), index);
    if (id.isEmpty())
        return {};
    if (auto device = juce::MidiInput::openDevice (id, callback))
        return std::make_unique<JuceMidiInPort> (std::move (device));
    return {};
}

std::unique_ptr<MidiOutPort> JuceMidiPortLayer::openOutput (int index)
{
    const auto id = identifierAt (juce::MidiOutput::getAvailableDevices(), index);
    if (id.isEmpty())
        return {};
    if (auto device = juce::MidiOutput::openDevice (id))
        return std::make_unique<JuceMidiOutPort> (std::move (device));
    return {};
}
