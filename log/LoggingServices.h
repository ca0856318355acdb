#pragma once

#include "platform/MidiPortLayer.h"

class UpdateLog;

// The panel's MIDI ports with every request and every incoming message written to an update
// log on its way. The panel sees the ports it would see without them.
class LoggingMidiPortLayer final : public MidiPortLayer
{
public:
    LoggingMidiPortLayer (MidiPortLayer& inner, UpdateLog& log);

    juce::StringArray getInputDeviceNames() override;
    juce::StringArray getOutputDeviceNames() override;
    std::unique_ptr<MidiInPort> openInput (int index, const juce::String& name,
                                           juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutPort> openOutput (int index, const juce::String& name) override;

private:
    MidiPortLayer& inner;
    UpdateLog& log;
};
