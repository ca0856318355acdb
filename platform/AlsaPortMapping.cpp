/*
 * Turns JUCE's text for a sequencer port into two numbers, and a card and port into a raw MIDI
 * device name. The parser yields a client number, not a card number, so its result cannot go
 * straight into the second function.
 */
#include "platform/AlsaPortMapping.h"

#include <cctype>

namespace alsaports
{
namespace
{
constexpr int maxClient = 255; // the sequencer's client numbers are one byte
constexpr int maxPort = 255;

std::optional<int> parseSmallNumber (const std::string& text, int max)
{
    // Three digits at most keep the sum below 1000, so it cannot overflow.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int value = 0;
    for (const char c : text)
    {
        if (! std::isdigit (static_cast<unsigned char> (c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max)
        return std::nullopt;
    return value;
}
} // namespace

std::optional<SequencerPort> parseJuceIdentifier (const std::string& identifier)
{
    // The first dash splits: "20-0" gives 20 and 0, while "-1-0" fails on its empty client and
    // "20-0-1" on the dash left in "0-1".
    const auto dash = identifier.find ('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const auto client = parseSmallNumber (identifier.substr (0, dash), maxClient);
    const auto port = parseSmallNumber (identifier.substr (dash + 1), maxPort);
    if (! client || ! port)
        return std::nullopt;
    return SequencerPort { *client, *port };
}

std::string rawMidiDeviceName (int card, int port)
{
    // Port 33 of card 1 becomes hw:1,1,1.
    return "hw:" + std::to_string (card) + "," + std::to_string (port / 32) + "," + std::to_string (port % 32);
}
} // namespace alsaports
