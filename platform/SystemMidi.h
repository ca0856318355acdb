#pragma once

#include "platform/MidiPortLayer.h"

// What each system's folder gives JuceMidiPortLayer beside JUCE's lists and input: an output
// that keeps MidiOutPort's promise (the SysEx leaves whole, and the send returns once it has
// left), and the state of the MIDI service.
namespace systemmidi
{
// The output JUCE lists under this identifier, or why it cannot be opened when the system
// said why.
OutputOpened openOutput (const juce::String& juceIdentifier);

// Whether the MIDI service can be reached: kind none when it can, else why, with the device
// node it was met on when there is one.
PortFailure serviceFailure();
void keepServiceErrorsOffTheTerminal();
juce::String lastServiceError();
} // namespace systemmidi
