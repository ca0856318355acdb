#pragma once

#include "sim/PedalSimulator.h"

#include <cstdint>
#include <vector>

// What a MIDI output's send puts on the wire, handed to the simulated pedal: F0, the body, F7.
inline void sendFramed (pedalsim::PedalSimulator& pedal, const std::uint8_t* body, int bodyLength)
{
    std::vector<std::uint8_t> message { 0xF0 };
    message.insert (message.end(), body, body + bodyLength);
    message.push_back (0xF7);
    pedal.receive (message.data(), static_cast<int> (message.size()));
}
