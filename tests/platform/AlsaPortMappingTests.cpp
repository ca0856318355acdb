/*
 * Checks the two conversions between names and numbers that the ALSA port mapping rests on. One
 * takes a "client-port" identifier apart into two numbers or refuses it; the other builds a raw
 * MIDI device name from a card and a sequencer port. Both are plain functions tested from fixed
 * values, so no sound hardware is needed.
 */
#include "platform/AlsaPortMapping.h"

#include <gtest/gtest.h>

using alsaports::parseJuceIdentifier;
using alsaports::rawMidiDeviceName;

struct IdentifierCase
{
    const char* name;
    const char* identifier;
    int client; // -1: not a port
    int port;
};

class JuceIdentifier : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P (JuceIdentifier, names_a_sequencer_port_or_nothing)
{
    const auto& c = GetParam();
    const auto parsed = parseJuceIdentifier (c.identifier);
    // In refused rows the port value is a filler and is not compared.
    if (c.client < 0)
    {
        EXPECT_FALSE (parsed.has_value());
        return;
    }
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->client, c.client);
    EXPECT_EQ (parsed->port, c.port);
}

// Both numbers may go up to 255. "20--1" is refused rather than read as port -1, and "0000020-0"
// is refused although its value would be 20.
INSTANTIATE_TEST_SUITE_P (
    Table, JuceIdentifier,
    ::testing::Values (IdentifierCase { "card_client", "20-0", 20, 0 },
                       IdentifierCase { "second_port", "24-1", 24, 1 },
                       IdentifierCase { "program_client", "128-0", 128, 0 },
                       IdentifierCase { "highest", "255-255", 255, 255 },
                       IdentifierCase { "client_too_large", "256-0", -1, 0 },
                       IdentifierCase { "port_too_large", "20-256", -1, 0 },
                       IdentifierCase { "no_dash", "200", -1, 0 },
                       IdentifierCase { "empty", "", -1, 0 },
                       IdentifierCase { "empty_port", "20-", -1, 0 },
                       IdentifierCase { "empty_client", "-0", -1, 0 },
                       IdentifierCase { "negative_port", "20--1", -1, 0 },
                       IdentifierCase { "colon_form", "20:0", -1, 0 },
                       IdentifierCase { "trailing_text", "20-0x", -1, 0 },
                       IdentifierCase { "long_digits", "0000020-0", -1, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Port 65 is 2 * 32 + 1, so it becomes device 2, subdevice 1.
TEST (RawMidiDeviceName, port_is_device_times_32_plus_subdevice)
{
    EXPECT_EQ (rawMidiDeviceName (1, 0), "hw:1,0,0");
    EXPECT_EQ (rawMidiDeviceName (1, 1), "hw:1,0,1");
    EXPECT_EQ (rawMidiDeviceName (2, 31), "hw:2,0,31");
    EXPECT_EQ (rawMidiDeviceName (2, 32), "hw:2,1,0");
    EXPECT_EQ (rawMidiDeviceName (0, 65), "hw:0,2,1");
}
