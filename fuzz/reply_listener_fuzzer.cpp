// Bytes from the MIDI input are outside input. Each run takes one byte as a model code (its
// top bit also says whether the panel waits for the identity reply or for a status), then
// treats the rest as what arrived on the wire:
//  - sysex::readReply reads the bytes as one message, from a heap block of exactly their length;
//  - JUCE's own MIDI framing (the one its Linux input uses) cuts them into messages, and every
//    complete message goes through the in-process port into the real panel's
//    handleIncomingMidiMessage, whose input "Execute" opened.
// Besides the sanitizers, a verdict that contradicts the reply formats stops the run.

#include "engine/UpdateObserver.h"
#include "images/ResourceFiles.h"
#include "panel/MainComponent.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/PollSleeper.h"
#include "tests/support/MainComponentProbe.h"
#include "tests/support/TestServices.h"
#include "protocol/SysExMessages.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
const juce::String deviceName { "Fuzzed pedal" };

void failUnless (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "reply_listener_fuzzer: %s\n", what);
        std::abort();
    }
}

// The panel after "Execute": its input port open and started, its update thread finished.
struct OpenPanel
{
    OpenPanel()
    {
        midi.addInputDevice (deviceName);
        midi.addOutputDevice (deviceName, {});
        panel = std::make_unique<MainComponent> (UpdaterServices { midi, boxes, poll, resources, followers });

        juce::Button* execute = nullptr;
        for (auto* child : panel->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Execute")
                execute = button;
        failUnless (execute != nullptr, "the panel has no Execute button");
        panel->buttonClicked (execute);

        // The thread posts "Exit" to the message thread: keep messages flowing.
        while (panel->isThreadRunning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        failUnless (midi.openInputPorts() == 1,
                    "Execute did not open the input (are the images in resources/ beside the fuzzer?)");
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    InMemoryMidiPortLayer midi;
    RecordingMessageBoxes boxes;
    CountingPollSleeper poll; // polls take no time: the identity request times out at once, leaving the input open
    const ApplicationResourceFiles resources;
    IgnoredUpdates followers;
    std::unique_ptr<MainComponent> panel;
};

OpenPanel* openPanel = nullptr;

// What JUCE's framing hands to an input callback goes on to the panel through its open port.
struct ToPanel
{
    void handleIncomingMidiMessage (void*, const juce::MidiMessage& message)
    {
        failUnless (message.getRawDataSize() > 0, "the framing made an empty message");
        openPanel->midi.deliverToInput (deviceName, message.getRawData(), message.getRawDataSize());
    }

    // Like the panel: pieces of a SysEx message still arriving are not looked at.
    void handlePartialSysexMessage (void*, const juce::uint8*, int, double) {}
};

bool isAcceptedModel (std::uint8_t code) { return code == 0x65 || code == 0x62; }

// The verdict against the reply formats, byte by byte.
void checkVerdict (const sysex::ReplyVerdict& verdict, const std::uint8_t* d, int length, int deviceId)
{
    using Kind = sysex::ReplyVerdict::Kind;
    const bool sysEx = length >= 1 && d[0] == 0xF0;
    switch (verdict.kind)
    {
        case Kind::status:
            failUnless (sysEx && length >= 6 && d[1] == 0x52 && d[3] == static_cast<std::uint8_t> (deviceId)
                            && d[4] == 0x00 && verdict.statusValue == d[5],
                        "status taken from a message that is no status reply");
            break;
        case Kind::identityAccepted:
            failUnless (sysEx && length >= 7 && d[1] == 0x7E && d[3] == 0x06 && d[4] == 0x02
                            && isAcceptedModel (d[6]) && verdict.modelCode == d[6],
                        "identity accepted from a message that is no accepted identity reply");
            break;
        case Kind::identityRefused:
            failUnless (sysEx && length >= 7 && d[1] == 0x7E && d[3] == 0x06 && d[4] == 0x02 && ! isAcceptedModel (d[6]),
                        "identity refused for a message that is no refused identity reply");
            break;
        case Kind::ignored:
            break;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    openPanel = new OpenPanel(); // lives as long as the fuzzing process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const int deviceId = data[0];
    const std::vector<std::uint8_t> wire (data + 1, data + size);
    const int length = static_cast<int> (wire.size());

    // A copy of exactly that length, so that a read past its end is a heap overflow.
    const auto exact = std::make_unique<std::uint8_t[]> (wire.size());
    std::copy (wire.begin(), wire.end(), exact.get());
    checkVerdict (sysex::readReply (exact.get(), length, deviceId), exact.get(), length, deviceId);

    MainComponentProbe (*openPanel->panel).setAwaitingIdentity ((data[0] & 0x80) != 0);
    if (length > 0)
    {
        // The same bytes as one message object, as a port hands a complete message over.
        const juce::MidiMessage whole (exact.get(), length);
        if (whole.isSysEx())
            checkVerdict (sysex::readReply (whole.getRawData(), whole.getRawDataSize(), deviceId),
                          whole.getRawData(), whole.getRawDataSize(), deviceId);

        juce::MidiDataConcatenator framing (2048);
        ToPanel toPanel;
        framing.pushMidiData (exact.get(), length, 0.0, static_cast<void*> (nullptr), toPanel);
    }
    return 0;
}
