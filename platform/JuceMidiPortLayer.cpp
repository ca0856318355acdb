#include "platform/JuceMidiPortLayer.h"

#if JUCE_LINUX
 #include "platform/AlsaMidiOutput.h"
 #include "platform/ByteStreamOutput.h"
#endif

namespace
{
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
    if (! juce::isPositiveAndBelow (index, devices.size()) || devices.getReference (index).name != name)
        return {};
    return devices.getReference (index).identifier;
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

#if ! JUCE_LINUX
// CoreMIDI and WinMM take a SysEx whole; JUCE reports no failure, so none is reported here.
class JuceMidiOutPort final : public MidiOutPort
{
public:
    explicit JuceMidiOutPort (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d)) {}

    bool sendSysEx (const std::uint8_t* body, int bodyLength) override
    {
        device->sendMessageNow (juce::MidiMessage::createSysExMessage (body, bodyLength));
        return true;
    }

private:
    std::unique_ptr<juce::MidiOutput> device;
};
#endif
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
    if (auto device = juce::MidiInput::openDevice (id, callback))
        return std::make_unique<JuceMidiInPort> (std::move (device));
    return {};
}

std::unique_ptr<MidiOutPort> JuceMidiPortLayer::openOutput (int index, const juce::String& name)
{
    const auto id = identifierAt (juce::MidiOutput::getAvailableDevices(), index, name);
    if (id.isEmpty())
        return {};
#if JUCE_LINUX
    // Not JUCE's output: it hands a SysEx to the sequencer as one event, which the bridge to a
    // sound card cuts to the card's buffer size without a word.
    if (auto stream = openAlsaMidiOutput (id.toStdString()))
        return std::make_unique<StreamMidiOutPort> (std::move (stream));
#else
    if (auto device = juce::MidiOutput::openDevice (id))
        return std::make_unique<JuceMidiOutPort> (std::move (device));
#endif
    return {};
}
