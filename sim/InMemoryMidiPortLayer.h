#pragma once

#include "platform/MidiPortLayer.h"

#include <functional>
#include <mutex>
#include <vector>

// MIDI ports that live in this process: whoever plays a device (a test, the simulated pedal)
// registers it by name, receives what the updater sends to its output and delivers messages
// to its input. Delivery runs the input's callback on the delivering thread, under a lock
// that stop() also takes, as a MIDI service does.
class InMemoryMidiPortLayer final : public MidiPortLayer
{
public:
    using Receiver = std::function<void (const std::uint8_t* message, int length)>;
    // Makes the port a device's output opens as, for devices that are more than a receiver
    // (a byte-stream link); null when the device refuses.
    using OutputOpener = std::function<std::unique_ptr<MidiOutPort>()>;

    InMemoryMidiPortLayer();
    ~InMemoryMidiPortLayer() override;

    // Each returns the device's own number: two devices may carry one name, as two pedals of
    // one model do.
    int addInputDevice (const juce::String& name);
    int addOutputDevice (const juce::String& name, Receiver receiver);
    int addLinkedOutputDevice (const juce::String& name, OutputOpener opener);
    // Every device of that name, or the one with that number.
    void removeInputDevice (const juce::String& name);
    void removeOutputDevice (const juce::String& name);
    void removeDevice (int id);

    // A device that is listed but that the service refuses to open; an output's refusal is
    // explained by why, as a system says it.
    void setRefusesToOpen (const juce::String& name, bool refuses, PortFailure why = {});

    // Hands one complete message (F0 ... F7 for SysEx) to every started input port of that
    // device. Returns the number of ports that received it.
    int deliverToInput (const juce::String& name, const std::uint8_t* message, int length);
    int deliverToInput (int id, const std::uint8_t* message, int length);

    int openInputPorts() const;
    int openOutputPorts() const;

    juce::StringArray getInputDeviceNames() override;
    juce::StringArray getOutputDeviceNames() override;
    std::unique_ptr<MidiInPort> openInput (int index, const juce::String& name,
                                           juce::MidiInputCallback* callback) override;
    OutputOpened openOutput (int index, const juce::String& name) override;

    struct Bus;

private:
    std::shared_ptr<Bus> bus;
};
