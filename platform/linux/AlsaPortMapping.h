#pragma once

#include <optional>
#include <string>
#include <vector>

// How a port of the ALSA sequencer, as JUCE lists it, leads to the device to write to.
namespace alsaports
{
struct SequencerPort
{
    int client = -1;
    int port = -1;
};

// JUCE names an ALSA port "<client>-<port>" in its device identifiers. Anything else (a
// changed format, a negative or absurd number) is no port.
std::optional<SequencerPort> parseJuceIdentifier (const std::string& identifier);

// One raw MIDI output subdevice of a card, as the card's control interface describes it.
struct RawMidiOutput
{
    int device = 0;
    int subdevice = 0;
    std::string deviceName;
    std::string subdeviceName;
    int outputSubdevices = 1; // of the device, each way
    int inputSubdevices = 0;
};

// The raw MIDI device ("hw:CARD,DEVICE,SUBDEVICE") behind a card's sequencer port, or nothing
// when no output of the card is the one behind it. The kernel's MIDI bridge numbers a port
// device * 32 + subdevice and names it after the subdevice, or after the device (with "-N"
// when the device has several subdevices and no subdevice names); a virtual raw MIDI
// client's or a synth's ports are numbered and named otherwise, and are no raw MIDI output.
std::optional<std::string> findRawMidiOutput (int card, int port, const std::string& portName,
                                              const std::vector<RawMidiOutput>& outputs);
// The output itself, by the same rule.
std::optional<RawMidiOutput> bridgeOutput (int port, const std::string& portName, const std::vector<RawMidiOutput>& outputs);

// The device nodes behind a card's questions, as a person finds them: the control device that
// lists its raw MIDI devices ("/dev/snd/controlC1") and a raw MIDI device ("/dev/snd/midiC1D0").
std::string controlNode (int card);
std::string rawMidiNode (int card, int device);
} // namespace alsaports
