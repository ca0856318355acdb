#include "platform/SystemMidi.h"

#include "platform/windows/WinMmMidiOutput.h"

OutputOpened systemmidi::openOutput (const juce::String& juceIdentifier)
{
    // Not JUCE's output: it waits without end for a device that stops answering. JUCE's list
    // position is the WinMM device number.
    const auto devices = juce::MidiOutput::getAvailableDevices();
    for (int i = 0; i < devices.size(); ++i)
        if (devices.getReference (i).identifier == juceIdentifier)
            return openWinMmMidiOutput (static_cast<unsigned int> (i), devices.getReference (i).name);
    return {};
}

// WinMM is always there and writes nothing to the terminal.
PortFailure systemmidi::serviceFailure() { return {}; }
void systemmidi::keepServiceErrorsOffTheTerminal() {}
juce::String systemmidi::lastServiceError() { return {}; }
