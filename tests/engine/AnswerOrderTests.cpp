// The ending the update shows is the truth, whatever the timing of the pedal's answers.
//
// Status replies carry no request number: the updater can place an answer only by counting.
// These tests run the whole update against pedals that are slow, lose requests and answers,
// stall the updater's input or answer late, in seeded random patterns, and compare the box
// with what the pedal really did.

#include "tests/engine/EngineFixture.h"
#include "tests/support/FramedSend.h"

#include "engine/NextStep.h"

#include "sim/PedalOptions.h"

#include <numeric>
#include <random>
#include <sstream>

namespace
{
using pedalsim::HandledRequest;
using Action = FaultRule::Action;

constexpr int packetWait = 1000; // polls, and milliseconds of the pedal's clock

// A small image set: 7 code packets, two regions of two, lengths that are not whole packets.
struct SmallImages
{
    static constexpr int boot = 6000, fs = 4096, mainInfo = 700, preset = 8192, mainCode = 1000;
};

constexpr int requestsOf (RequestKind kind)
{
    switch (kind)
    {
        case RequestKind::identity:   return 1;
        case RequestKind::versionUp:  return 1;
        case RequestKind::erase:      return 5;
        case RequestKind::codePacket: return 7;
        case RequestKind::processed:  return 1;
        case RequestKind::unknown:    break;
    }
    return 0;
}

FaultRule rule (RequestKind kind, int nth, Action action, int value = 0, int times = 1)
{
    FaultRule r { kind, nth, times, action };
    (action == Action::status ? r.status : r.delayMs) = value;
    return r;
}

struct Pattern
{
    int replyDelayMs = 0;
    std::vector<FaultRule> rules;

    // The same pedal on a command line.
    std::string options() const
    {
        std::string text = "--reply-delay " + std::to_string (replyDelayMs);
        for (const auto& r : rules)
            text += " " + pedalsim::faultRuleOption (r);
        return text;
    }
};

// What a MIDI cable and a pedal working through its input in order can do: be slow for a
// while, lose a request or an answer, stall the updater's input, refuse.
Pattern inOrderPattern (std::mt19937& random)
{
    auto pick = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };
    auto anyKind = [&] {
        const int k = pick (0, 99);
        return k < 55 ? RequestKind::codePacket : k < 75 ? RequestKind::erase : k < 85 ? RequestKind::processed
                      : k < 93 ? RequestKind::versionUp : RequestKind::identity;
    };

    Pattern p;
    p.replyDelayMs = pick (0, 80);
    for (int n = pick (1, 4); n > 0; --n)
    {
        const auto kind = anyKind();
        const int nth = pick (1, requestsOf (kind));
        const bool packet = kind == RequestKind::codePacket;
        switch (pick (0, 5))
        {
            case 0: p.rules.push_back (rule (kind, nth, Action::busy, pick (100, 9000))); break;
            case 1: p.rules.push_back (rule (kind, nth, Action::lost, 0, packet ? pick (1, 7) : 1)); break;
            case 2: p.rules.push_back (rule (kind, nth, Action::silent, 0, packet ? pick (1, 7) : 1)); break;
            case 3: p.rules.push_back (rule (kind, nth, Action::stall, pick (50, 1500))); break;
            case 4:
                // A status reply to the identity request is no identity reply: it is ignored.
                if (kind != RequestKind::identity)
                    p.rules.push_back (rule (kind, nth, Action::status, std::array<int, 4> { 11, 25, 255, 3 }[(size_t) pick (0, 3)]));
                break;
            default: p.rules.push_back (rule (kind, nth, Action::busy, pick (100, 2500))); break;
        }
    }
    return p;
}

// Answers that overtake the ones after them, up to six packet waits late, which no MIDI cable
// produces, with requests and answers lost besides, and any ending of the processed notice.
Pattern overtakingPattern (std::mt19937& random)
{
    auto pick = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };
    Pattern p;
    p.replyDelayMs = pick (0, 80);
    for (int n = pick (1, 3); n > 0; --n)
        p.rules.push_back (rule (RequestKind::codePacket, pick (1, 7), Action::late, pick (100, 6 * packetWait), pick (1, 2)));
    for (int n = pick (0, 2); n > 0; --n)
        p.rules.push_back (rule (RequestKind::codePacket, pick (1, 7), pick (0, 1) ? Action::lost : Action::silent, 0, pick (1, 7)));
    switch (pick (0, 4))
    {
        case 0: p.rules.push_back (rule (RequestKind::processed, 1, Action::silent)); break;
        case 1: p.rules.push_back (rule (RequestKind::processed, 1, Action::lost)); break;
        case 2: p.rules.push_back (rule (RequestKind::processed, 1, Action::status, pick (0, 1) ? 11 : 255)); break;
        case 3: p.rules.push_back (rule (RequestKind::processed, 1, Action::late, pick (0, 6 * packetWait))); break;
        default: break;
    }
    return p;
}

struct AnswerOrderTest : public EngineFixture
{
    void runWith (const Pattern& pattern)
    {
        PedalBehaviour pedal;
        pedal.replyDelayMs = pattern.replyDelayMs;
        pedal.faults = pattern.rules;
        connect (pedal);
        useSmallImages();
        runUpdate();
    }

    void useSmallImages()
    {
        std::mt19937 random (7);
        auto image = [&random] (int length) {
            juce::MemoryBlock block ((size_t) length);
            for (size_t i = 0; i < block.getSize(); ++i)
                block[i] = static_cast<char> (random());
            return block;
        };
        replaceImage (probe->bootImage(), image (SmallImages::boot));
        replaceImage (probe->fsImage(), image (SmallImages::fs));
        replaceImage (probe->mainInfoImage(), image (SmallImages::mainInfo));
        replaceImage (probe->presetImage(), image (SmallImages::preset));
        replaceImage (probe->mainImage(), image (SmallImages::mainCode));
    }

    // Each region holds its image, and the rest of it is erased.
    bool flashHoldsTheImages()
    {
        const auto flash = device->pedal().flash();
        auto holds = [&flash] (int address, int size, const juce::MemoryBlock& image) {
            const auto* bytes = static_cast<const std::uint8_t*> (image.getData());
            const auto start = flash.begin() + address;
            return std::equal (bytes, bytes + image.getSize(), start)
                   && std::all_of (start + (long) image.getSize(), start + size, [] (std::uint8_t b) { return b == 0xFF; });
        };
        return holds (DeviceFirmData::getBootRomDataAddress(), DeviceFirmData::getBootRomDataSize(), probe->bootImage())
               && holds (DeviceFirmData::getFSRomDataAddress(), DeviceFirmData::getFSRomDataSize(), probe->fsImage())
               && holds (DeviceFirmData::getMainInfoRomDataAddress(), DeviceFirmData::getMainInfoRomDataSize(), probe->mainInfoImage())
               && holds (DeviceFirmData::getPresetRomDataAddress(), DeviceFirmData::getPresetRomDataSize(), probe->presetImage())
               && holds (DeviceFirmData::getMainRomDataAddress(), DeviceFirmData::getMainRomDataSize(), probe->mainImage());
    }

    // The code packets the pedal stored, as a run from the first in the order they are sent;
    // -1 when it stored one after a gap.
    std::vector<int> storedPacketLengths()
    {
        const auto flash = device->pedal().flash();
        std::vector<int> stored;
        bool gap = false;
        auto region = [&] (int address, const juce::MemoryBlock& image) {
            const auto* bytes = static_cast<const std::uint8_t*> (image.getData());
            for (size_t offset = 0; offset == 0 || offset < image.getSize(); offset += 4096)
            {
                const auto length = std::min<size_t> (4096, image.getSize() - offset);
                const bool holds = std::equal (bytes + offset, bytes + offset + length, flash.begin() + address + (long) offset);
                if (holds && gap)
                    stored.push_back (-1);
                else if (holds)
                    stored.push_back (static_cast<int> (length));
                gap = gap || ! holds;
            }
        };
        region (DeviceFirmData::getBootRomDataAddress(), probe->bootImage());
        region (DeviceFirmData::getFSRomDataAddress(), probe->fsImage());
        region (DeviceFirmData::getMainInfoRomDataAddress(), probe->mainInfoImage());
        region (DeviceFirmData::getPresetRomDataAddress(), probe->presetImage());
        region (DeviceFirmData::getMainRomDataAddress(), probe->mainImage());
        return stored;
    }

    // The byte counter counts exactly the packets the pedal stored, all but the last one when
    // its every answer was lost.
    void expectTheCounterToMatchTheFlash (const std::string& replay)
    {
        const auto stored = storedPacketLengths();
        ASSERT_TRUE (std::find (stored.begin(), stored.end(), -1) == stored.end()) << "a packet stored out of order\n" << replay;
        const int all = std::accumulate (stored.begin(), stored.end(), 0);
        const bool lastUnanswered = boxes.boxes().front() == errorBox ("Time out error(4)") && ! stored.empty();
        if (probe->writtenBytes() != all)
        {
            EXPECT_TRUE (lastUnanswered && probe->writtenBytes() == all - stored.back())
                << "counted " << probe->writtenBytes() << " bytes, the flash holds " << all << "\n" << replay;
        }
    }

    bool processedAccepted() const
    {
        for (const auto& h : device->pedal().history())
            if (h.kind == RequestKind::processed && ! h.lost && h.answered && h.status == 0)
                return true;
        return false;
    }

    // The box the update must end with, worked out from what the pedal did with the last
    // request it was sent (nothing is sent after a failure): what it answered first, and when.
    RecordedBox expectedEnding() const
    {
        const auto history = device->pedal().history();
        if (history.empty())
            return errorBox ("no request sent");
        size_t first = history.size() - 1;
        while (first > 0 && history[first].kind == RequestKind::codePacket && history[first].send > 1)
            --first;

        const auto& last = history.back();
        const int limit = last.kind == RequestKind::codePacket ? packetWait : 30000;
        const HandledRequest* answer = nullptr;
        for (size_t i = first; i < history.size(); ++i)
            if (! history[i].lost && history[i].answered && (answer == nullptr || history[i].answerDue < answer->answerDue))
                answer = &history[i];
        const bool inTime = answer != nullptr && answer->answerDue <= last.receivedAt + limit;

        const char* timeOut[] = { "Time out error(1)", "Time out error(2)", "Time out error(3)", "Time out error(4)", "Time out error(5)" };
        if (! inTime)
            return errorBox (timeOut[static_cast<int> (last.kind)]);
        if (last.kind == RequestKind::processed && answer->status == 0)
            return completionBox();
        if (last.kind == RequestKind::identity)
            return errorBox ("Illegal device connected.");
        if (last.kind == RequestKind::versionUp && answer->status == 11)
            return errorBox ("Please set the Version-up mode.");
        return errorBox ("Transfer error occurred.");
    }

    // The one promise: completed means the pedal holds the images and accepted the notice.
    void expectTheVerdictIsTrue (const std::string& replay)
    {
        const auto shown = boxes.boxes();
        ASSERT_EQ (shown.size(), 1u) << replay;
        if (shown[0] == completionBox())
        {
            EXPECT_TRUE (flashHoldsTheImages()) << "completed without the images in the flash\n" << replay;
            EXPECT_TRUE (processedAccepted()) << "completed without an accepted processed notice\n" << replay;
        }
    }

    std::string replayOf (const char* family, unsigned seed, const Pattern& p) const
    {
        std::ostringstream text;
        text << family << " seed " << seed << ": tarq-update --simulated " << p.options()
             << "\n  (images of " << SmallImages::boot << ", " << SmallImages::fs << ", " << SmallImages::mainInfo << ", "
             << SmallImages::preset << " and " << SmallImages::mainCode
             << " bytes for BOOT, FS, MAININFO, PRESET and MAIN: -DUPDATER_IMAGE_DIR)";
        return text.str();
    }
};

// One update against one pedal, with services of its own.
struct OneUpdate final : public AnswerOrderTest
{
    void TestBody() override {}
};

// ---------------------------------------------------------------------------------------------
// A message that never left is owed no answer: its resend's answer is the chunk's, and no
// wait for a second one follows.

// An output whose sends fail at the chosen count, as when the device is busy or gone for a
// moment; every other message reaches the pedal.
class OutputFailingAt final : public MidiOutPort
{
public:
    OutputFailingAt (pedalsim::PedalSimulator& p, std::vector<int> failing) : pedal (p), failingSends (std::move (failing)) {}

    SendOutcome sendSysEx (const std::uint8_t* body, int bodyLength) override
    {
        if (std::find (failingSends.begin(), failingSends.end(), ++sends) != failingSends.end())
            return { false, {} };
        sendFramed (pedal, body, bodyLength);
        return { true, {} };
    }

private:
    pedalsim::PedalSimulator& pedal;
    std::vector<int> failingSends;
    int sends = 0;
};

TEST (AnswerOrder, a_send_that_did_not_leave_is_owed_nothing)
{
    TestServices test;
    pedalsim::PedalSimulator pedal;
    test.midi.addInputDevice ("Pedal");
    pedal.setSender ([&test] (const std::uint8_t* m, int length) { test.midi.deliverToInput ("Pedal", m, length); });
    // Sends 1 and 2 are the identity and version-up requests, 3 the first erase, 4 the second,
    // 5 the first packet: its first two sends fail.
    test.midi.addLinkedOutputDevice ("Pedal", [&pedal] { return std::make_unique<OutputFailingAt> (pedal, std::vector<int> { 5, 6 }); });
    test.poll.onPoll = [&pedal] { pedal.advanceClock (1); };
    MainComponent panel (test.services);
    MainComponentProbe probe (panel);
    panel.buttonClicked (&probe.executeButton());
    ASSERT_TRUE (dispatchUntil ([&] { return ! panel.isThreadRunning() && probe.exitButton().isEnabled(); }));

    EXPECT_EQ (test.boxes.boxes(), (std::vector<RecordedBox> { completionBox() }));
    // The pedal answers at once: with nothing owed for the failed sends, not one poll is waited.
    EXPECT_EQ (test.poll.count(), 0);
    EXPECT_EQ (probe.writtenBytes(), probe.totalBytes());
}

// ---------------------------------------------------------------------------------------------
// An output the system says is gone (unplugged) or whose driver stopped answering takes nothing
// more: the update ends at once with the phase's box for a request not answered, no resends,
// and the next step says why, in the system's words.

// Every send from the chosen one on fails with that failure; the ones before reach the pedal.
class OutputFailingFrom final : public MidiOutPort
{
public:
    OutputFailingFrom (pedalsim::PedalSimulator& p, int first, PortFailure why, std::shared_ptr<std::atomic<int>> count)
        : pedal (p), firstFailing (first), failure (std::move (why)), sends (std::move (count))
    {
    }

    SendOutcome sendSysEx (const std::uint8_t* body, int bodyLength) override
    {
        if (++*sends >= firstFailing)
            return { false, failure };
        sendFramed (pedal, body, bodyLength);
        return { true, {} };
    }

private:
    pedalsim::PedalSimulator& pedal;
    const int firstFailing;
    const PortFailure failure;
    std::shared_ptr<std::atomic<int>> sends;
};

// The panel updating a pedal simulator through the in-process layer, on an output the test
// makes, its boxes recorded and the update's state kept; the pedal's clock moves 1 ms a poll
// unless the test moves it itself.
struct LinkedPedalUpdate
{
    // Presses "Execute" and runs the message loop until the update thread has ended and
    // re-enabled "Exit".
    void run (pedalsim::PedalSimulator& pedal, InMemoryMidiPortLayer::OutputOpener makeOutput)
    {
        midi.addInputDevice ("Pedal");
        pedal.setSender ([this] (const std::uint8_t* m, int length) { midi.deliverToInput ("Pedal", m, length); });
        midi.addLinkedOutputDevice ("Pedal", std::move (makeOutput));
        if (! poll.onPoll)
            poll.onPoll = [&pedal] { pedal.advanceClock (1); };
        MainComponent panel (services);
        MainComponentProbe probe (panel);
        panel.buttonClicked (&probe.executeButton());
        ASSERT_TRUE (dispatchUntil ([&] { return ! panel.isThreadRunning() && probe.exitButton().isEnabled(); }));
    }

    InMemoryMidiPortLayer midi;
    RecordingMessageBoxes boxes;
    CountingPollSleeper poll;
    ApplicationResourceFiles resources;
    UpdateState state;
    UpdaterServices services { midi, boxes, poll, resources, state };
};

struct PortEndCase
{
    const char* name;
    PortFailure::Kind kind;
    int firstFailing; // 1 identity, 2 version-up, 3 first erase, 5 first packet
    const char* box;
    const char* terminalNextStart;
    const char* windowNextStart;
};

void PrintTo (const PortEndCase& c, std::ostream* os) { *os << c.name; }

struct PortEndTest : public ::testing::TestWithParam<PortEndCase>
{
};

TEST_P (PortEndTest, ends_the_update_at_once_with_the_step_the_failure_gives)
{
    const auto& c = GetParam();
    LinkedPedalUpdate update;
    pedalsim::PedalSimulator pedal;
    const PortFailure why { c.kind, "The device said so (MMRESULT 6)" };
    auto sends = std::make_shared<std::atomic<int>> (0);
    update.run (pedal, [&] { return std::make_unique<OutputFailingFrom> (pedal, c.firstFailing, why, sends); });
    ASSERT_FALSE (HasFatalFailure());
    const auto& state = update.state;

    EXPECT_EQ (update.boxes.boxes(), (std::vector<RecordedBox> { errorBox (c.box) }));
    EXPECT_EQ (sends->load(), c.firstFailing) << "not one send after the port failed";
    EXPECT_EQ (update.poll.count(), 0) << "no wait for an answer to a message that never left";

    const auto reach = state.reach();
    EXPECT_EQ (reach.output.kind, c.kind);
    const auto terminal = nextStep (*state.ending(), reach, NextStepReader::terminal);
    EXPECT_TRUE (terminal.happened.contains ("which could not leave")) << terminal.happened;
    EXPECT_TRUE (terminal.happened.contains ("The device said so (MMRESULT 6)")) << terminal.happened;
    EXPECT_FALSE (terminal.happened.contains ("seven times")) << terminal.happened;
    EXPECT_TRUE (terminal.next.startsWith (c.terminalNextStart)) << terminal.next;
    EXPECT_TRUE (terminal.next.contains ("run tarq-update again")) << terminal.next;
    const auto window = nextStep (*state.ending(), reach, NextStepReader::window);
    EXPECT_TRUE (window.next.startsWith (c.windowNextStart)) << window.next;
    EXPECT_TRUE (window.next.contains ("restart the updater")) << window.next;
}

INSTANTIATE_TEST_SUITE_P (
    Outputs, PortEndTest,
    ::testing::Values (
        PortEndCase { "unplugged_at_the_first_packet", PortFailure::Kind::gone, 5, "Time out error(4)",
                      "plug the MIDI interface in again, leave the pedal switched on",
                      "plug the MIDI interface in again, leave the pedal switched on" },
        PortEndCase { "driver_stalled_at_the_first_packet", PortFailure::Kind::notAnswering, 5, "Time out error(4)",
                      "unplug the interface, plug it in again, leave the pedal switched on",
                      "unplug the interface, plug it in again, leave the pedal switched on" },
        PortEndCase { "unplugged_at_the_first_erase", PortFailure::Kind::gone, 3, "Time out error(3)",
                      "plug the MIDI interface in again, leave the pedal switched on",
                      "plug the MIDI interface in again, leave the pedal switched on" },
        PortEndCase { "driver_stalled_at_the_identity_request", PortFailure::Kind::notAnswering, 1, "Time out error(1)",
                      "unplug the interface, plug it in again, put the pedal in version-up mode",
                      "unplug the interface, plug it in again, put the pedal in version-up mode" },
        PortEndCase { "unplugged_at_the_version_up_request", PortFailure::Kind::gone, 2, "Time out error(2)",
                      "plug the MIDI interface in again, put the pedal in version-up mode",
                      "plug the MIDI interface in again, put the pedal in version-up mode" }),
    [] (const auto& instance) { return std::string (instance.param.name); });

// ---------------------------------------------------------------------------------------------
// An interface unplugged while an answer is awaited: the wait asks, every so many polls and
// without sending, whether the output and the input are still there, and ends at the first
// answer that one has gone, with the phase's box and the port named gone. A pedal that is
// merely slow is waited for to the limit, as before.

// Every message reaches the pedal; the system says the device is gone once present is false.
class OutputWithPresence final : public MidiOutPort
{
public:
    OutputWithPresence (pedalsim::PedalSimulator& p, std::shared_ptr<std::atomic<bool>> isPresent,
                        std::shared_ptr<std::atomic<int>> presenceChecks)
        : pedal (p), present (std::move (isPresent)), checks (std::move (presenceChecks))
    {
    }

    SendOutcome sendSysEx (const std::uint8_t* body, int bodyLength) override
    {
        sendFramed (pedal, body, bodyLength);
        return { true, {} };
    }

    PortFailure checkPresence() override
    {
        ++*checks;
        return present->load() ? PortFailure {} : PortFailure { PortFailure::Kind::gone, "No such device" };
    }

private:
    pedalsim::PedalSimulator& pedal;
    std::shared_ptr<std::atomic<bool>> present;
    std::shared_ptr<std::atomic<int>> checks;
};

struct UnplugCase
{
    const char* name;
    FaultRule silence;   // the request left unanswered
    enum class Port { none, output, input } unplugged;
    long unplugAtPoll;
    long polls;          // of the whole update
    int checks;          // presence checks, every hundredth poll of a wait but its limit
    const char* box;
    const char* terminalNextStart; // nullptr: a slow pedal's time-out
};

void PrintTo (const UnplugCase& c, std::ostream* os) { *os << c.name; }

struct UnplugTest : public ::testing::TestWithParam<UnplugCase>
{
};

TEST_P (UnplugTest, a_wait_ends_once_the_interface_has_gone_and_lasts_its_limit_while_it_is_there)
{
    const auto& c = GetParam();
    LinkedPedalUpdate update;
    pedalsim::PedalBehaviour behaviour;
    behaviour.faults = { c.silence };
    pedalsim::PedalSimulator pedal (behaviour);
    auto present = std::make_shared<std::atomic<bool>> (true);
    auto checks = std::make_shared<std::atomic<int>> (0);
    auto& poll = update.poll;
    poll.onPoll = [&] {
        pedal.advanceClock (1);
        if (poll.count() != c.unplugAtPoll)
            return;
        if (c.unplugged == UnplugCase::Port::output)
            present->store (false);
        else if (c.unplugged == UnplugCase::Port::input)
            update.midi.removeInputDevice ("Pedal");
    };
    update.run (pedal, [&] { return std::make_unique<OutputWithPresence> (pedal, present, checks); });
    ASSERT_FALSE (HasFatalFailure());
    const auto& state = update.state;

    EXPECT_EQ (update.boxes.boxes(), (std::vector<RecordedBox> { errorBox (c.box) }));
    EXPECT_EQ (poll.count(), c.polls);
    EXPECT_EQ (checks->load(), c.checks);
    const auto history = pedal.history();
    const auto sentPackets = std::count_if (history.begin(), history.end(),
                                            [] (const HandledRequest& h) { return h.kind == RequestKind::codePacket; });
    if (c.silence.kind == RequestKind::codePacket)
    {
        EXPECT_EQ (sentPackets, c.terminalNextStart != nullptr ? 1 : 7) << "no resend through an interface gone";
    }

    const auto reach = state.reach();
    const auto terminal = nextStep (*state.ending(), reach, NextStepReader::terminal);
    if (c.terminalNextStart == nullptr)
    {
        EXPECT_EQ (reach.output.kind, PortFailure::Kind::none);
        EXPECT_TRUE (terminal.next.startsWith ("check the MIDI cable")) << terminal.next;
        return;
    }
    EXPECT_EQ (reach.output.kind, PortFailure::Kind::gone);
    EXPECT_TRUE (terminal.happened.contains (", whose answer can no longer come: the MIDI interface is gone"))
        << terminal.happened;
    EXPECT_EQ (terminal.happened.contains ("(input \"Pedal\")"), c.unplugged == UnplugCase::Port::input) << terminal.happened;
    EXPECT_FALSE (terminal.happened.contains ("seven times")) << terminal.happened;
    EXPECT_TRUE (terminal.next.startsWith (c.terminalNextStart)) << terminal.next;
    EXPECT_EQ (endingWords (*state.ending(), reach),
               "failed: an answer could no longer come: " + describePortFailure (reach.output));
}

using Port = UnplugCase::Port;
constexpr const char* plugInAgainErased = "plug the MIDI interface in again, leave the pedal switched on, put the pedal";
constexpr const char* plugInAgainUntouched = "plug the MIDI interface in again, put the pedal in version-up mode";

INSTANTIATE_TEST_SUITE_P (
    Waits, UnplugTest,
    ::testing::Values (
        UnplugCase { "output_gone_during_the_first_erase", { RequestKind::erase, 1, 1, Action::silent }, Port::output, 250,
                     300, 3, "Time out error(3)", plugInAgainErased },
        UnplugCase { "input_gone_during_the_first_erase", { RequestKind::erase, 1, 1, Action::silent }, Port::input, 250,
                     300, 3, "Time out error(3)", plugInAgainErased },
        UnplugCase { "output_gone_during_the_identity_request", { RequestKind::identity, 1, 1, Action::silent },
                     Port::output, 1, 100, 1, "Time out error(1)", plugInAgainUntouched },
        UnplugCase { "input_gone_during_the_version_up_request", { RequestKind::versionUp, 1, 1, Action::silent },
                     Port::input, 12345, 12400, 124, "Time out error(2)", plugInAgainUntouched },
        UnplugCase { "output_gone_during_a_packet", { RequestKind::codePacket, 1, 7, Action::silent }, Port::output, 150, 200, 2,
                     "Time out error(4)", plugInAgainErased },
        UnplugCase { "input_gone_during_the_processed_notice", { RequestKind::processed, 1, 1, Action::silent }, Port::input,
                     29899, 29900, 299, "Time out error(5)", "plug the MIDI interface in again, leave the pedal switched on" },
        UnplugCase { "a_slow_erase_with_the_interface_there", { RequestKind::erase, 1, 1, Action::silent }, Port::none, 0,
                     30000, 299, "Time out error(3)", nullptr },
        UnplugCase { "a_packet_never_answered_with_the_interface_there", { RequestKind::codePacket, 1, 7, Action::silent },
                     Port::none, 0, 7000, 63, "Time out error(4)", nullptr },
        UnplugCase { "gone_after_the_last_look_of_a_wait", { RequestKind::erase, 1, 1, Action::silent }, Port::output, 29901,
                     30000, 299, "Time out error(3)", nullptr }),
    [] (const auto& instance) { return std::string (instance.param.name); });

// ---------------------------------------------------------------------------------------------
// Patterns found by trying the updater as a user would, as fixed rows.

struct TimingCase
{
    const char* name;
    Pattern pattern;
    bool smallImages;
    RecordedBox box;
    int packetsSent; // -1: not checked
};

void PrintTo (const TimingCase& c, std::ostream* os) { *os << c.name; }

struct TimingTest : public AnswerOrderTest, public ::testing::WithParamInterface<TimingCase>
{
};

TEST_P (TimingTest, ends_as_the_pedal_acted)
{
    const auto& c = GetParam();
    PedalBehaviour pedal;
    pedal.replyDelayMs = c.pattern.replyDelayMs;
    pedal.faults = c.pattern.rules;
    connect (pedal);
    if (c.smallImages)
        useSmallImages();
    runUpdate();

    const auto replay = "tarq-update --simulated " + c.pattern.options();
    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { c.box })) << replay;
    expectTheVerdictIsTrue (replay);
    expectTheCounterToMatchTheFlash (replay);
    // Sent, whether or not they arrived.
    const auto history = device->pedal().history();
    if (c.packetsSent >= 0)
    {
        EXPECT_EQ (std::count_if (history.begin(), history.end(),
                                  [] (const HandledRequest& h) { return h.kind == RequestKind::codePacket; }),
                   c.packetsSent)
            << replay;
    }
}

const RecordedBox timeOut4 = errorBox ("Time out error(4)");
const RecordedBox timeOut5 = errorBox ("Time out error(5)");

INSTANTIATE_TEST_SUITE_P (
    Pedals, TimingTest,
    ::testing::Values (
        // A late answer to a resent packet is never taken for the processed notice.
        TimingCase { "late_packet_5_then_notice_unanswered", { 50, { rule (RequestKind::codePacket, 5, Action::late, 4500),
                     rule (RequestKind::processed, 1, Action::silent) } }, true, timeOut5, 7 + 1 },
        TimingCase { "packet_2_late_by_six_and_a_half_waits_then_notice_unanswered", { 50, {
                     rule (RequestKind::codePacket, 2, Action::late, 6500), rule (RequestKind::processed, 1, Action::silent) } },
                     true, timeOut5, 7 + 1 },
        // ... nor for a later packet that was never answered, or never arrived.
        TimingCase { "late_packet_2_then_packet_4_never_answered", { 50, { rule (RequestKind::codePacket, 2, Action::late, 4000),
                     rule (RequestKind::codePacket, 4, Action::silent, 0, 7) } }, true, timeOut4, 4 + 1 + 6 },
        TimingCase { "late_packet_2_then_packet_4_lost_every_time", { 50, { rule (RequestKind::codePacket, 2, Action::late, 4000),
                     rule (RequestKind::codePacket, 4, Action::lost, 0, 7) } }, true, timeOut4, 4 + 1 + 6 },
        TimingCase { "full_set_late_packet_700_then_notice_unanswered", { 50, { rule (RequestKind::codePacket, 700, Action::late, 4500),
                     rule (RequestKind::processed, 1, Action::silent) } }, false, timeOut5, -1 },
        // The refusal belongs to packet 760: the counter stops before it.
        TimingCase { "full_set_late_packet_700_then_packet_760_refused", { 50, {
                     rule (RequestKind::codePacket, 700, Action::late, 4500), rule (RequestKind::codePacket, 760, Action::status, 25) } },
                     false, errorBox ("Transfer error occurred."), 760 + 1 },
        // A slow pedal is waited for, and its answers to the resends are taken in turn.
        TimingCase { "pedal_busy_over_packet_3_for_four_and_a_half_waits", { 50, {
                     rule (RequestKind::codePacket, 3, Action::busy, 4500) } }, true, completionBox(), 7 + 4 },
        TimingCase { "pedal_busy_over_an_erase_for_twenty_seconds", { 50, { rule (RequestKind::erase, 2, Action::busy, 20000) } },
                     true, completionBox(), 7 },
        TimingCase { "input_stalled_through_three_resends", { 50, { rule (RequestKind::codePacket, 2, Action::silent),
                     rule (RequestKind::codePacket, 2, Action::stall, 3500) } }, true, completionBox(), -1 },
        // Lost answers and lost requests cost the resends they cause, and nothing more.
        TimingCase { "an_answer_lost", { 50, { rule (RequestKind::codePacket, 3, Action::silent) } }, true, completionBox(), 7 + 1 },
        TimingCase { "a_request_lost", { 50, { rule (RequestKind::codePacket, 3, Action::lost) } }, true, completionBox(), 7 + 1 },
        TimingCase { "answers_lost_in_three_packets", { 50, { rule (RequestKind::codePacket, 2, Action::silent, 0, 2),
                     rule (RequestKind::codePacket, 4, Action::lost, 0, 3), rule (RequestKind::codePacket, 6, Action::silent) } },
                     true, completionBox(), 7 + 2 + 3 + 1 }),
    [] (const auto& instance) { return std::string (instance.param.name); });

constexpr unsigned inOrderSeeds = 300;
constexpr unsigned overtakingSeeds = 200;

TEST (AnswerOrder, with_answers_in_order_every_pattern_ends_as_the_pedal_acted)
{
    for (unsigned seed = 1; seed <= inOrderSeeds && ! ::testing::Test::HasFailure(); ++seed)
    {
        std::mt19937 random (seed);
        const auto pattern = inOrderPattern (random);
        OneUpdate update;
        const auto replay = update.replayOf ("in order", seed, pattern);
        update.runWith (pattern);
        update.expectTheVerdictIsTrue (replay);
        if (update.boxes.boxes().size() != 1)
            continue;
        EXPECT_EQ (update.boxes.boxes().front(), update.expectedEnding()) << replay;
        update.expectTheCounterToMatchTheFlash (replay);
    }
}

TEST (AnswerOrder, with_answers_that_overtake_completed_is_said_only_when_true)
{
    for (unsigned seed = 1; seed <= overtakingSeeds && ! ::testing::Test::HasFailure(); ++seed)
    {
        std::mt19937 random (seed);
        const auto pattern = overtakingPattern (random);
        OneUpdate update;
        update.runWith (pattern);
        update.expectTheVerdictIsTrue (update.replayOf ("overtaking", seed, pattern));
    }
}
} // namespace
