#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <memory>

// The panel's only way to MIDI: list ports, open one by its position in the list of this
// moment, send a SysEx body. The application uses the operating system's MIDI service
// (JuceMidiPortLayer); tests and the simulated-pedal updater use InMemoryMidiPortLayer.

class MidiInPort
{
public:
    virtual ~MidiInPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;

    // The source pointer with which this port's messages reach the callback; only compared,
    // never dereferenced.
    virtual const juce::MidiInput* source() const noexcept = 0;
};

class MidiOutPort
{
public:
    virtual ~MidiOutPort() = default;

    // Sends F0, the body bytes unchanged, F7.
    virtual void sendSysEx (const std::uint8_t* body, int bodyLength) = 0;
};

class MidiPortLayer
{
public:
    virtual ~MidiPortLayer() = default;

    // Device names in the operating system's order.
    virtual juce::StringArray getInputDeviceNames() = 0;
    virtual juce::StringArray getOutputDeviceNames() = 0;

    // Opens the device at that position of the current list; null when it cannot be opened.
    // The input delivers each complete message to the callback on a thread of its own.
    virtual std::unique_ptr<MidiInPort> openInput (int index, juce::MidiInputCallback* callback) = 0;
    virtual std::unique_ptr<MidiOutPort> openOutput (int index) = 0;
};
