#include "platform/JuceMidiPortLayer.h"

#if JUCE_LINUX
 #include "platform/AlsaMidiOutput.h"
 #include "platform/ByteStreamOutput.h"
 #include <alsa/asoundlib.h>
 #include <cstdarg>
 #include <cstdio>
 #include <mutex>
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

#if JUCE_LINUX
namespace
{
std::mutex serviceErrorLock;
char serviceError[512] = {};

// alsa-lib's error handler is C and variadic; it may run on any thread that calls into it.
extern "C" void keepAlsaError (const char* file, int line, const char* function, int err, const char* format, ...)
{
    char text[384] = {};
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof (text), format != nullptr ? format : "", args);
    va_end (args);
    const std::lock_guard<std::mutex> guard (serviceErrorLock);
    std::snprintf (serviceError, sizeof (serviceError), "%s:%d (%s) %s%s%s", file != nullptr ? file : "?", line,
                   function != nullptr ? function : "?", text, err != 0 ? ": " : "", err != 0 ? snd_strerror (err) : "");
}
} // namespace

bool JuceMidiPortLayer::serviceAvailable (juce::String& why)
{
    snd_seq_t* seq = nullptr;
    const int result = snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (result < 0)
    {
        why = "the ALSA sequencer could not be opened (" + juce::String (snd_strerror (result))
              + "; is the snd-seq module loaded?)";
        return false;
    }
    snd_seq_close (seq);
    return true;
}

void JuceMidiPortLayer::keepServiceErrorsOffTheTerminal()
{
    snd_lib_error_set_handler (keepAlsaError);
}

juce::String JuceMidiPortLayer::lastServiceError()
{
    const std::lock_guard<std::mutex> guard (serviceErrorLock);
    return juce::String (serviceError);
}
#else
bool JuceMidiPortLayer::serviceAvailable (juce::String&) { return true; }
void JuceMidiPortLayer::keepServiceErrorsOffTheTerminal() {}
juce::String JuceMidiPortLayer::lastServiceError() { return {}; }
#endif
