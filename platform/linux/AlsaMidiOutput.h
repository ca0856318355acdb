#pragma once

#include "platform/ByteStreamOutput.h"

#include <memory>
#include <string>

// The output for the ALSA sequencer port that JUCE lists under this identifier:
// - a sound card's port: the card's raw MIDI output, written directly. The sequencer's own
//   bridge to a card copies each event into the card's buffer without waiting for room and
//   drops what does not fit, so a code packet larger than that buffer would lose its tail.
// - a program's port: the sequencer, each message whole in one event (several only for a
//   message too long for one), sent again whole after a pause when the receiver's input
//   FIFO had no room for it.
// Null when the port has gone since it was listed, or another program holds the device; error
// then holds ALSA's negative errno (-EBUSY: held; -ENODEV, -ENOENT, -ENXIO: gone), or 0.
std::unique_ptr<OutputByteStream> openAlsaMidiOutput (const std::string& juceIdentifier, int& error);
