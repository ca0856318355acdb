// Which path an output opens on, against a stand-in that answers as alsa-lib and the kernel do:
// each question opens a device node, and a node this user may not open, or that has gone,
// answers with its errno. A card's port is written through its raw MIDI device or not at all.

#include "platform/linux/AlsaMidiOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

namespace
{
using alsaports::RawMidiOutput;
using Kind = PortFailure::Kind;

// Every write is taken whole and there is room at once. The tests only ask whether a stream came
// back, so the bytes offered are not kept.
class TakesEverything final : public OutputByteStream
{
public:
    std::size_t maxPieceBytes() const override { return 4096; }
    long write (const std::uint8_t*, std::size_t size) override { return static_cast<long> (size); }
    int waitForRoom (int) override { return 1; }
    long unsentBytes() override { return 0; }
    void dropUnsent() override {}
};

// Answers from its fields, which a test fills before the call. A line is added to opened only
// after each node on the way has passed refusal(), so a failed attempt leaves no trace and an
// empty list means that no stream was handed out.
struct KernelModel final : public AlsaMidiSystem
{
    // Device nodes that refuse to open, with their errno (-EACCES: not this user's).
    std::map<std::string, int> refusing;
    // Given for whichever sequencer address is asked; the client and port in the request are not
    // looked at.
    PortInfo port;
    std::vector<RawMidiOutput> outputs;
    std::vector<std::string> opened; // "raw hw:1,0,0" or "sequencer 20-0", in order

    // Errnos are stored negative because callers test for below zero: /dev/snd/controlC1 mapped to
    // -EACCES gives -EACCES, and a node not in the map gives 0.
    int refusal (const std::string& node) const
    {
        const auto found = refusing.find (node);
        return found == refusing.end() ? 0 : found->second;
    }

    int sequencerPort (const alsaports::SequencerPort&, PortInfo& info) override
    {
        if (const int error = refusal ("/dev/snd/seq"); error < 0)
            return error;
        info = port;
        return 0;
    }

    int rawMidiOutputs (int card, std::vector<RawMidiOutput>& out) override
    {
        if (const int error = refusal (alsaports::controlNode (card)); error < 0)
            return error;
        out = outputs;
        return 0;
    }

    // alsa-lib opens the card's control device first, then the raw MIDI node.
    std::unique_ptr<OutputByteStream> openRawMidi (const std::string& device, int& error) override
    {
        // Reads one digit at a fixed place: in "hw:1,0,0" index 3 is the card and index 5 the
        // device. Cases must keep both numbers below 10, since a second digit would shift the
        // places.
        const int card = device[3] - '0';
        const int number = device[5] - '0';
        // The first refusal wins, so if both nodes refuse, the control node's errno is reported.
        // When both open, the last assignment has left error at 0.
        for (const auto& node : { alsaports::controlNode (card), alsaports::rawMidiNode (card, number) })
            if ((error = refusal (node)) < 0)
                return {};
        opened.push_back ("raw " + device);
        return std::make_unique<TakesEverything>();
    }

    std::unique_ptr<OutputByteStream> openSequencer (const alsaports::SequencerPort& p, int& error) override
    {
        if ((error = refusal ("/dev/snd/seq")) < 0)
            return {};
        opened.push_back ("sequencer " + std::to_string (p.client) + "-" + std::to_string (p.port));
        return std::make_unique<TakesEverything>();
    }
};

const AlsaMidiSystem::PortInfo pedalPort { 1, "Tarq Pedal MIDI 1", false };
// Card -1 means no card behind the port, so its case can deny card 1's control node and still
// expect the sequencer.
const AlsaMidiSystem::PortInfo programPort { -1, "tarq-pedal-sim", false };
// The flag is true here alone. The name matches nothing in virtualOutputs, yet the table expects
// the sequencer, while renamedPort, also unmatched but with the flag false, is expected to fail.
const AlsaMidiSystem::PortInfo virtualPort { 2, "VirMIDI 2-0", true };
// On card 1 like pedalPort, but under a name that neither the device nor the subdevice in
// pedalOutputs carries.
const AlsaMidiSystem::PortInfo renamedPort { 1, "Tarq Pedal Port", false };
const std::vector<RawMidiOutput> pedalOutputs { { 0, 0, "Tarq Pedal", "Tarq Pedal MIDI 1", 1, 1 } };
const std::vector<RawMidiOutput> virtualOutputs { { 0, 0, "Virtual Raw MIDI", "", 1, 1 } };

struct OpenCase
{
    const char* name;
    const char* identifier;
    AlsaMidiSystem::PortInfo port;
    std::vector<RawMidiOutput> outputs;
    std::map<std::string, int> refusing;
    const char* opened;  // nullptr: refused, nothing opened
    Kind kind;
    const char* device;  // the node the failure names
    const char* reason;
};

void PrintTo (const OpenCase& c, std::ostream* os) { *os << c.name; }

class AlsaOutputOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P (AlsaOutputOpen, a_cards_port_opens_only_on_its_raw_midi_device_and_a_refusal_names_the_node)
{
    const auto& c = GetParam();
    KernelModel kernel;
    kernel.port = c.port;
    kernel.outputs = c.outputs;
    kernel.refusing = c.refusing;

    const auto result = openAlsaMidiOutput (c.identifier, kernel);
    if (c.opened != nullptr)
    {
        EXPECT_NE (result.stream, nullptr);
        // Comparing the whole list also catches a second open, such as the sequencer being opened
        // besides the raw device.
        EXPECT_EQ (kernel.opened, (std::vector<std::string> { c.opened }));
        EXPECT_EQ (result.failure.kind, Kind::none);
        return;
    }
    EXPECT_EQ (result.stream, nullptr);
    // The message is evaluated only when the expectation fails, and then opened has a first
    // element for front() to return.
    EXPECT_TRUE (kernel.opened.empty()) << "nothing may be opened for a port refused: " << kernel.opened.front();
    EXPECT_EQ (result.failure.kind, c.kind);
    EXPECT_EQ (result.failure.device, c.device);
    EXPECT_EQ (result.failure.reason, c.reason);
}

const std::map<std::string, int> controlDenied { { "/dev/snd/controlC1", -EACCES } };

// EACCES and EPERM both become denied, EBUSY becomes busy and ENODEV gone. A virtual port still
// needs its card listed, so refusing controlC2 denies it although it would be written through the
// sequencer. The last case expects no stream and yet Kind::none with empty texts, because "20:0"
// names no port that could have failed.
INSTANTIATE_TEST_SUITE_P (
    Table, AlsaOutputOpen,
    ::testing::Values (
        OpenCase { "cards_port_on_its_raw_midi_device", "20-0", pedalPort, pedalOutputs, {}, "raw hw:1,0,0", Kind::none, "", "" },
        // Listed by the sequencer, but the card's raw MIDI devices cannot be: never the
        // kernel's bridge, which cuts a code packet.
        OpenCase { "control_device_not_the_users", "20-0", pedalPort, pedalOutputs, controlDenied, nullptr, Kind::denied,
                   "/dev/snd/controlC1", "Permission denied" },
        OpenCase { "control_device_not_permitted", "20-0", pedalPort, pedalOutputs, { { "/dev/snd/controlC1", -EPERM } },
                   nullptr, Kind::denied, "/dev/snd/controlC1", "Operation not permitted" },
        OpenCase { "raw_midi_node_not_the_users", "20-0", pedalPort, pedalOutputs, { { "/dev/snd/midiC1D0", -EACCES } },
                   nullptr, Kind::denied, "/dev/snd/midiC1D0", "Permission denied" },
        OpenCase { "raw_midi_node_held", "20-0", pedalPort, pedalOutputs, { { "/dev/snd/midiC1D0", -EBUSY } }, nullptr,
                   Kind::busy, "/dev/snd/midiC1D0", "Device or resource busy" },
        OpenCase { "card_gone_before_listing", "20-0", pedalPort, pedalOutputs, { { "/dev/snd/controlC1", -ENODEV } },
                   nullptr, Kind::gone, "/dev/snd/controlC1", "No such device" },
        OpenCase { "sequencer_not_the_users", "20-0", pedalPort, pedalOutputs, { { "/dev/snd/seq", -EACCES } }, nullptr,
                   Kind::denied, "/dev/snd/seq", "Permission denied" },
        OpenCase { "bridge_port_with_no_output_behind_it", "20-0", renamedPort, pedalOutputs, {}, nullptr, Kind::failed,
                   "card 1: no raw MIDI output behind the port", "" },
        OpenCase { "programs_port_through_the_sequencer", "128-0", programPort, {}, controlDenied, "sequencer 128-0",
                   Kind::none, "", "" },
        OpenCase { "virtual_raw_midi_port_through_the_sequencer", "24-0", virtualPort, virtualOutputs, {}, "sequencer 24-0",
                   Kind::none, "", "" },
        OpenCase { "virtual_raw_midi_port_whose_card_cannot_be_listed", "24-0", virtualPort, virtualOutputs,
                   { { "/dev/snd/controlC2", -EACCES } }, nullptr, Kind::denied, "/dev/snd/controlC2", "Permission denied" },
        OpenCase { "no_port_identifier", "20:0", pedalPort, pedalOutputs, {}, nullptr, Kind::none, "", "" }),
    [] (const auto& instance) { return std::string (instance.param.name); });

// The words a person reads: what it means, the node, then the system's own.
TEST (AlsaOutputOpen, a_denied_node_is_said_as_the_users_permission_with_the_node_named)
{
    KernelModel kernel;
    kernel.port = pedalPort;
    kernel.outputs = pedalOutputs;
    kernel.refusing = controlDenied;
    // The table checks kind, node and reason apart; this checks the one sentence made from them.
    EXPECT_EQ (describePortFailure (openAlsaMidiOutput ("20-0", kernel).failure),
               "you may not open /dev/snd/controlC1 (the system says: \"Permission denied\")");
}
} // namespace
