#pragma once

#include "platform/MidiPortLayer.h"

// The operating system's MIDI service: JUCE's device lists and input; on Linux an ALSA output
// that never drops part of a message (AlsaMidiOutput.h), elsewhere JUCE's output.
class JuceMidiPortLayer final : public MidiPortLayer
{
public:
    juce::StringArray getInputDeviceNames() override;
    juce::StringArray getOutputDeviceNames() override;
    std::unique_ptr<MidiInPort> openInput (int index, const juce::String& name,
                                           juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutPort> openOutput (int index, const juce::String& name) override;
};
