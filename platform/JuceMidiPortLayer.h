#pragma once

#include "platform/MidiPortLayer.h"

// The operating system's MIDI service through JUCE's MidiInput and MidiOutput.
class JuceMidiPortLayer final : public MidiPortLayer
{
public:
    juce::StringArray getInputDeviceNames() override;
    juce::StringArray getOutputDeviceNames() override;
    std::unique_ptr<MidiInPort> openInput (int index, juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutPort> openOutput (int index) override;
};
