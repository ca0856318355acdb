#pragma once

#include "platform/MessageBoxes.h"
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
    OutputOpened openOutput (int index, const juce::String& name) override;

private:
    MidiPortLayer& inner;
    UpdateLog& log;
};

// The program's boxes with every question and its answer written to an update log (the boxes
// themselves reach it as the update's outcomes).
class LoggingMessageBoxes final : public MessageBoxes
{
public:
    LoggingMessageBoxes (MessageBoxes& boxes, UpdateLog& l) : inner (boxes), log (l) {}

    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override
    {
        inner.show (icon, title, message);
    }
    bool ask (const juce::String& title, const juce::String& message, const juce::String& firstButton,
              const juce::String& secondButton) override;

private:
    MessageBoxes& inner;
    UpdateLog& log;
};
