#pragma once

#include <optional>
#include <string>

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

// A sound card's sequencer client numbers each of its MIDI ports device * 32 + subdevice; the
// raw MIDI device behind port P of card C is therefore hw:C,P/32,P%32.
std::string rawMidiDeviceName (int card, int port);
} // namespace alsaports
