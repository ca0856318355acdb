#pragma once

#include "platform/PortFailure.h"
#include "platform/linux/AlsaPortMapping.h"
#include "platform/ByteStreamOutput.h"

#include <memory>
#include <string>
#include <vector>

// What opening an output asks of ALSA, one question at a time, answered as alsa-lib answers:
// 0 or a negative errno. Each answer comes from the device node the question opens.
class AlsaMidiSystem
{
public:
    virtual ~AlsaMidiSystem() = default;

    struct PortInfo
    {
        int card = -1;          // of the port's client; -1 for a program's client
        std::string name;
        // A synthesizer's port or a software one (a virtual raw MIDI client's): no bridge to a
        // raw MIDI output feeds it.
        bool synthOrSoftware = false;
    };

    // /dev/snd/seq: the port, when the sequencer opens and still has it (-ENODEV when the
    // port has gone since it was listed).
    virtual int sequencerPort (const alsaports::SequencerPort& port, PortInfo& info) = 0;

    // /dev/snd/controlC<card>: every raw MIDI output of the card.
    virtual int rawMidiOutputs (int card, std::vector<alsaports::RawMidiOutput>& outputs) = 0;

    // /dev/snd/midiC<card>D<device> (its subdevice), non-blocking.
    virtual std::unique_ptr<OutputByteStream> openRawMidi (const std::string& device, int& error) = 0;

    // /dev/snd/seq again: a port of our own, connected to the program's port.
    virtual std::unique_ptr<OutputByteStream> openSequencer (const alsaports::SequencerPort& port, int& error) = 0;
};

// alsa-lib's answers.
std::unique_ptr<AlsaMidiSystem> systemAlsaMidi();

struct AlsaOutputOpened
{
    std::unique_ptr<OutputByteStream> stream; // null when refused
    PortFailure failure;                      // why, with the device node it was met on
};

// The output for the ALSA sequencer port that JUCE lists under this identifier:
// - a sound card's port: the card's raw MIDI output, written directly, and nothing else. The
//   sequencer's own bridge to a card copies each event into the card's buffer without waiting
//   for room and drops what does not fit, so a code packet larger than that buffer would lose
//   its tail: when the card's raw MIDI output cannot be listed or opened (its control device
//   or its node not open to this user, the card gone, another program holding it), the output
//   is refused, and nothing is sent.
// - a program's port, or a card's port that is a synthesizer's or a software one and no raw MIDI
//   output of the card: the sequencer, each
//   message whole in one event (several only for a message too long for one), sent again
//   whole after a pause when the receiver's input FIFO had no room for it.
// Refused with kind none when the identifier names no port.
AlsaOutputOpened openAlsaMidiOutput (const std::string& juceIdentifier, AlsaMidiSystem& system);

// The failure an ALSA negative errno means, met on that device node: -EACCES and -EPERM a
// device this user may not open; the rest as streamFailure says.
PortFailure alsaFailure (int negativeErrno, const std::string& deviceNode);
