#pragma once

#include "platform/PortFailure.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <memory>

// The panel's only way to MIDI: list ports, open one by its position in the list of this
// moment, send a SysEx body. The application uses the operating system's MIDI service
// (JuceMidiPortLayer); tests and the simulated-pedal updater use an in-process layer.

class MidiInPort
{
public:
    virtual ~MidiInPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;

    // The source pointer with which this port's messages reach the callback; only compared,
    // never dereferenced.
    virtual const juce::MidiInput* source() const noexcept = 0;

    // Whether the system still lists the device this port was opened on: false once it has gone
    // (unplugged). Update thread, between the polls of a wait.
    virtual bool stillPresent() { return true; }
};

// What became of one message handed to an output.
struct SendOutcome
{
    bool left = false;   // the whole message has left this computer
    PortFailure failure; // why it did not, as the system said it; kind none when it left, or
                         // when the sending thread was asked to exit before it was out
};

class MidiOutPort
{
public:
    virtual ~MidiOutPort() = default;

    // Sends F0, the body bytes unchanged, F7, and returns once the whole message has left
    // this computer, or once the port failed (the device went away) or the calling thread was
    // asked to exit before the message was out. A port whose failure endsThePort() fails every
    // later send at once with the same failure.
    virtual SendOutcome sendSysEx (const std::uint8_t* body, int bodyLength) = 0;

    // Asks the system, without sending, whether the device is still there: kind gone (with the
    // system's words) once it is not, none while it is. Update thread, between the polls of a
    // wait.
    virtual PortFailure checkPresence() { return {}; }
};

// An output port, or why none could be opened: the failure as the system said it, kind none
// when the system gave no reason (or the name was no longer at that position).
struct OutputOpened
{
    std::unique_ptr<MidiOutPort> port; // null when refused
    PortFailure failure;
};

class MidiPortLayer
{
public:
    virtual ~MidiPortLayer() = default;

    // Device names in the operating system's order.
    virtual juce::StringArray getInputDeviceNames() = 0;
    virtual juce::StringArray getOutputDeviceNames() = 0;

    // Opens the device at that position of the current list, but only while that position
    // still holds the name the user chose; null when it does not, or when the device cannot
    // be opened (gone, or held by another program). The input delivers each complete message
    // to the callback on a thread of its own.
    virtual std::unique_ptr<MidiInPort> openInput (int index, const juce::String& name,
                                                   juce::MidiInputCallback* callback) = 0;
    virtual OutputOpened openOutput (int index, const juce::String& name) = 0;
};
