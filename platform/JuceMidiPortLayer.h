#pragma once

#include "platform/MidiPortLayer.h"

// The operating system's MIDI service: JUCE's device lists and input, and the system's own
// output (SystemMidi.h; on Linux an ALSA output that never drops part of a message).
class JuceMidiPortLayer final : public MidiPortLayer
{
public:
    juce::StringArray getInputDeviceNames() override;
    juce::StringArray getOutputDeviceNames() override;
    std::unique_ptr<MidiInPort> openInput (int index, const juce::String& name,
                                           juce::MidiInputCallback* callback) override;
    OutputOpened openOutput (int index, const juce::String& name) override;

    // Whether the MIDI service can be reached at all (on Linux: the ALSA sequencer opens):
    // kind none when it can, else why, as the system said it.
    static PortFailure serviceFailure();
    // That failure in one line: the service by its name, then why.
    static juce::String describeServiceFailure (const PortFailure& failure);
    // Both at once.
    static bool serviceAvailable (juce::String& why);

    // alsa-lib writes its own error lines ("ALSA lib seq_hw.c:...") to standard error. From
    // this call on they are kept instead (the last one: lastServiceError), so that a program
    // that says what went wrong in its own words is not drowned out. Process-wide.
    static void keepServiceErrorsOffTheTerminal();
    static juce::String lastServiceError();
};
