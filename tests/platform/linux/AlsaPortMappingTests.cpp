/*
 * Checks two steps between a JUCE port identifier and an ALSA device name, on plain values with no
 * device opened. parseJuceIdentifier turns "20-0" into client 20 and port 0; findRawMidiOutput
 * takes a card, a port number, the port's name and the card's outputs, and gives a name such as
 * "hw:1,0,0". Either may give nothing, which is an expected answer and not an error. Each test
 * runs over its own table and shares no state with the other.
 */
#include "platform/linux/AlsaPortMapping.h"

#include <gtest/gtest.h>

using alsaports::parseJuceIdentifier;
using alsaports::findRawMidiOutput;
using alsaports::RawMidiOutput;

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
    if (c.client < 0)
    {
        EXPECT_FALSE (parsed.has_value());
        return;
    }
    // Has to stop the case here, since the lines below read through the optional.
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->client, c.client);
    EXPECT_EQ (parsed->port, c.port);
}

// Both numbers end at 255, so "255-255" parses while "256-0" and "20-256" do not. "0000020-0" is
// refused although its digits amount to 20.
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
    [] (const auto& instance) { return std::string (instance.param.name); });

struct LookupCase
{
    const char* name;
    int port;
    std::string portName;
    std::vector<RawMidiOutput> outputs; // of card 1
    const char* expected;               // nullptr: not a raw MIDI output, use the sequencer
};

class RawMidiLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P (RawMidiLookup, finds_the_output_behind_a_bridge_port_and_nothing_else)
{
    const auto& c = GetParam();
    const auto found = findRawMidiOutput (1, c.port, c.portName, c.outputs);
    // The name found goes into the message only when the expectation fails, which is when there is
    // a value to read.
    if (c.expected == nullptr)
        EXPECT_FALSE (found.has_value()) << *found;
    else
        EXPECT_EQ (found.value_or ("nothing"), c.expected);
}

// device, subdevice, device name, subdevice name, output subdevices, input subdevices
const std::vector<RawMidiOutput> pedal { { 0, 0, "Tarq Pedal", "Tarq Pedal MIDI 1", 1, 1 } };
const std::vector<RawMidiOutput> twoNamedPorts { { 0, 0, "Link", "Link MIDI 1", 2, 2 }, { 0, 1, "Link", "Link MIDI 2", 2, 2 } };
// The device name is the same for all three, so a port's name needs the subdevice number too, as
// in "Link-2".
const std::vector<RawMidiOutput> unnamedSubdevices { { 0, 0, "Link", "", 3, 3 }, { 0, 1, "Link", "", 3, 3 }, { 0, 2, "Link", "", 3, 3 } };
// Port numbers go up by 32 from one device to the next: device 1, subdevice 0 is expected at 1 *
// 32 + 0 = 32.
const std::vector<RawMidiOutput> twoDevices { { 0, 0, "Link A", "", 1, 1 }, { 1, 0, "Link B", "", 1, 1 } };
// With "-1" added this makes 81 characters, and the cut to 63 leaves only the letter L. The port
// number 1 must then pick subdevice 1.
const std::string longName (79, 'L');
const std::vector<RawMidiOutput> longNamed { { 0, 0, longName, "", 2, 2 }, { 0, 1, longName, "", 2, 2 } };
// A virtual raw MIDI card: its sequencer clients are its own, one port 0 each, named after
// the client; the raw MIDI devices behind them carry events the other way.
const std::vector<RawMidiOutput> virtualCard { { 0, 0, "Virtual MIDI", "", 1, 1 }, { 1, 0, "Virtual MIDI", "", 1, 1 } };

// Number and name must both fit: "Tarq Pedal MIDI 1" at port 5 finds nothing, as pedal holds only
// device 0, subdevice 0. Several subdevices in either direction call for a numbered name, hence
// "Solo-0" with one output and two inputs. Two empty names do not count as a match.
INSTANTIATE_TEST_SUITE_P (
    Table, RawMidiLookup,
    ::testing::Values (
        LookupCase { "named_subdevice", 0, "Tarq Pedal MIDI 1", pedal, "hw:1,0,0" },
        LookupCase { "second_named_subdevice", 1, "Link MIDI 2", twoNamedPorts, "hw:1,0,1" },
        LookupCase { "device_name_for_its_only_subdevice", 0, "Link A", twoDevices, "hw:1,0,0" },
        LookupCase { "device_name_and_subdevice_number", 2, "Link-2", unnamedSubdevices, "hw:1,0,2" },
        LookupCase { "second_device", 32, "Link B", twoDevices, "hw:1,1,0" },
        LookupCase { "numbered_when_inputs_are_several",
                     0, "Solo-0", { { 0, 0, "Solo", "", 1, 2 } }, "hw:1,0,0" },
        LookupCase { "long_device_name_as_the_port_holds_it", 1, (longName + "-1").substr (0, 63), longNamed, "hw:1,0,1" },
        LookupCase { "virtual_raw_midi_client", 0, "Virtual MIDI 1-1", virtualCard, nullptr },
        LookupCase { "synth_port", 1, "Wavetable Port 1", pedal, nullptr },
        LookupCase { "bridge_name_at_another_number", 5, "Tarq Pedal MIDI 1", pedal, nullptr },
        LookupCase { "unnumbered_name_of_a_device_with_several", 0, "Link", unnamedSubdevices, nullptr },
        LookupCase { "no_outputs", 0, "Tarq Pedal MIDI 1", {}, nullptr },
        LookupCase { "unnamed_port_of_an_unnamed_device", 0, "", { { 0, 0, "", "", 1, 1 } }, nullptr }),
    [] (const auto& instance) { return std::string (instance.param.name); });
