// The command-line host in-process, where the ports can be counted: the window's panel without
// a window, against a simulated pedal on in-process MIDI ports.

#include "app/CommandLine.h"
#include "app/CommandLineHost.h"
#include "app/PedalProbe.h"
#include "app/WritingGuard.h"
#include "log/UpdateLog.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "sim/SimulatedPedalDevice.h"
#include "tests/support/FramedSend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace
{
std::string contentsOf (std::FILE* f)
{
    std::fflush (f);
    std::rewind (f);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), f)) > 0;)
        text.append (buffer, n);
    return text;
}

struct HostFixture : public ::testing::Test
{
    HostFixture()
    {
        output.out = std::tmpfile();
        output.err = std::tmpfile();
    }

    ~HostFixture() override
    {
        std::fclose (output.out);
        std::fclose (output.err);
    }

    // The ports at these positions of the lists, shown with these names.
    int runHost (int in = 0, const juce::String& inName = "Simulated Pedal", int out = 0,
                 const juce::String& outName = "Simulated Pedal")
    {
        CommandLineHost host (midi, state, log, output, stop);
        return host.run (in, inName, out, outName);
    }

    InMemoryMidiPortLayer midi;
    UpdateState state;
    UpdateLog log { "tarq-update", UpdateLog::Destination::nowhere(), state };
    CommandLineHost::Output output;
    stoprequests::Counted stop;
};

// Counts stop requests on the message thread, as the signal handler's counts are seen, once the
// pedal has taken that many code packets: that many Ctrl-C, or one SIGTERM.
class StopAfterPackets final : private juce::Timer
{
public:
    enum class Kind { interrupts, termination };

    StopAfterPackets (SimulatedPedalDevice& d, stoprequests::Counted& s, int p, Kind k = Kind::termination, int n = 1)
        : device (d), stop (s), packets (p), kind (k), requests (n)
    {
        startTimer (1);
    }
    ~StopAfterPackets() override { stopTimer(); }

    int packetsWhenStopped = -1;

private:
    void timerCallback() override
    {
        const int seen = device.pedal().requestCount (pedalsim::RequestKind::codePacket);
        if (seen >= packets && ! stop.any.load())
        {
            packetsWhenStopped = seen;
            (kind == Kind::interrupts ? stop.interrupts : stop.terminations).store (requests);
            stop.any.store (true);
        }
    }

    SimulatedPedalDevice& device;
    stoprequests::Counted& stop;
    const int packets;
    const Kind kind;
    const int requests;
};

TEST_F (HostFixture, a_completed_update_closes_both_ports_and_exits_0)
{
    SimulatedPedalDevice device (midi, {}, SimulatedPedalDevice::Delivery::ownThread);
    EXPECT_EQ (runHost(), 0);
    EXPECT_EQ (midi.openInputPorts(), 0);
    EXPECT_EQ (midi.openOutputPorts(), 0);
    EXPECT_TRUE (device.pedal().processedAnswered());
    EXPECT_EQ (contentsOf (output.err), "");
    const auto out = contentsOf (output.out);
    EXPECT_NE (out.find ("\nFirmware update completed!\n"), std::string::npos) << out;
}

TEST_F (HostFixture, a_stop_request_mid_update_stops_the_thread_closes_the_ports_and_sends_nothing_more)
{
    pedalsim::PedalBehaviour slow;
    slow.replyDelayMs = 2;
    SimulatedPedalDevice device (midi, slow, SimulatedPedalDevice::Delivery::ownThread);
    StopAfterPackets stopper (device, stop, 20);

    // 130, not an abort: the update thread stopped within the panel's 2000 ms (JUCE kills one
    // that does not, and the process with it).
    EXPECT_EQ (runHost(), 130);

    EXPECT_EQ (midi.openInputPorts(), 0);
    EXPECT_EQ (midi.openOutputPorts(), 0);
    ASSERT_GE (stopper.packetsWhenStopped, 20);
    // Nothing leaves once run() has returned, and the update was far from its end.
    const int packetsAtEnd = device.pedal().requestCount (pedalsim::RequestKind::codePacket);
    juce::Thread::sleep (100);
    EXPECT_EQ (device.pedal().requestCount (pedalsim::RequestKind::codePacket), packetsAtEnd);
    EXPECT_LT (packetsAtEnd, 200);
    EXPECT_EQ (device.pedal().requestCount (pedalsim::RequestKind::processed), 0);
    // Then where it stopped, the pedal's state and the next step.
    const auto err = juce::StringArray::fromLines (juce::String (contentsOf (output.err)));
    ASSERT_GE (err.size(), 4) << err.joinIntoString ("\n");
    EXPECT_EQ (err[0], "tarq-update: interrupted; the update was stopped and the ports closed");
    // The stop comes after 20 packets: within BOOT's packets, or at the erase of FS after them.
    EXPECT_TRUE (err[1].startsWith ("tarq-update: stopped at: the code packet of region ")
                 || err[1].startsWith ("tarq-update: stopped at: the erase request of region "))
        << err[1];
    EXPECT_EQ (err[2], "tarq-update: the pedal: erased but not fully written; it will not work normally until an update completes");
    // The user stopped it: how to recover, and no word of the cable.
    EXPECT_EQ (err[3], "tarq-update: next: leave the pedal switched on, put the pedal in version-up mode if it has left "
                       "it, and run tarq-update again (it erases and writes every region from the start)");
}

// One Ctrl-C while the pedal is being written is a warning and the update completes; two at
// once stop it as one SIGTERM does.
TEST_F (HostFixture, one_ctrl_c_while_writing_warns_and_the_update_completes)
{
    pedalsim::PedalBehaviour slow;
    slow.replyDelayMs = 1;
    SimulatedPedalDevice device (midi, slow, SimulatedPedalDevice::Delivery::ownThread);
    StopAfterPackets stopper (device, stop, 10, StopAfterPackets::Kind::interrupts, 1);

    EXPECT_EQ (runHost(), 0);
    ASSERT_GE (stopper.packetsWhenStopped, 10);
    EXPECT_TRUE (device.pedal().processedAnswered());
    EXPECT_EQ (contentsOf (output.err), CommandLineHost::guardWarning (UpdatePhase::codePacket).toStdString() + "\n");
    EXPECT_EQ (stop.interruptsHeard.load(), 1) << "the handler is told the request was seen";
}

TEST_F (HostFixture, two_ctrl_c_while_writing_stop_the_update)
{
    pedalsim::PedalBehaviour slow;
    slow.replyDelayMs = 1;
    SimulatedPedalDevice device (midi, slow, SimulatedPedalDevice::Delivery::ownThread);
    StopAfterPackets stopper (device, stop, 10, StopAfterPackets::Kind::interrupts, 2);

    EXPECT_EQ (runHost(), 130);
    EXPECT_EQ (device.pedal().requestCount (pedalsim::RequestKind::processed), 0);
    const auto err = juce::StringArray::fromLines (juce::String (contentsOf (output.err)));
    EXPECT_EQ (err[0], "tarq-update: interrupted; the update was stopped and the ports closed");
    EXPECT_EQ (midi.openInputPorts() + midi.openOutputPorts(), 0);
}

// Plain output: the erasing is announced once, before the first erase, and every region's
// writing ends with its byte count, however few its packets.
TEST_F (HostFixture, plain_output_announces_the_erasing_and_ends_each_region_with_a_line)
{
    SimulatedPedalDevice device (midi, {}, SimulatedPedalDevice::Delivery::ownThread);

    EXPECT_EQ (runHost(), 0);
    const auto out = juce::StringArray::fromLines (juce::String (contentsOf (output.out)));
    const juce::String erasing ("tarq-update: erasing the pedal's flash: keep the pedal connected and switched on until "
                                "the update ends");
    const int said = out.indexOf (erasing);
    ASSERT_GE (said, 0) << out.joinIntoString ("\n");
    EXPECT_TRUE (out[said + 1].startsWith ("erasing ")) << out.joinIntoString ("\n");
    EXPECT_EQ (out.indexOf (erasing, false, said + 1), -1) << "said once";

    // Every region's writing is followed by a byte count before the next step begins.
    for (const auto* region : { "BOOT", "FS", "MAIN", "MAININFO", "PRESET" })
    {
        const int writing = out.indexOf (juce::String ("writing ") + region);
        ASSERT_GE (writing, 0) << region;
        int next = writing + 1;
        while (next < out.size() && out[next].startsWith ("  "))
            ++next;
        EXPECT_GT (next, writing + 1) << region << ": no progress line";
        EXPECT_TRUE (out[next - 1].contains (" bytes")) << region << ": " << out[next - 1];
        EXPECT_FALSE (out[next - 1].contains ("/0 bytes")) << region << ": " << out[next - 1];
    }
}

struct GuardStep
{
    int interrupts, terminations, hangups;
    bool writing;
    double now;
    WritingGuard::Verdict verdict;
};

struct GuardCase
{
    const char* name;
    std::vector<GuardStep> steps;
};

class Guard : public ::testing::TestWithParam<GuardCase>
{
};

TEST_P (Guard, weighs_each_request_by_what_stopping_would_leave)
{
    using V = WritingGuard::Verdict;
    WritingGuard guard;
    int n = 0;
    for (const auto& step : GetParam().steps)
    {
        const V got = guard.look (step.interrupts, step.terminations, step.hangups, step.writing, step.now);
        EXPECT_EQ (static_cast<int> (got), static_cast<int> (step.verdict)) << "step " << n;
        ++n;
    }
}

using V = WritingGuard::Verdict;
constexpr double window = WritingGuard::confirmSeconds;
INSTANTIATE_TEST_SUITE_P (
    Table, Guard,
    ::testing::Values (
        GuardCase { "nothing_asked", { { 0, 0, 0, false, 0, V::goOn }, { 0, 0, 0, true, 1, V::goOn } } },
        GuardCase { "ctrl_c_before_the_erasing_stops", { { 0, 0, 0, false, 0, V::goOn }, { 1, 0, 0, false, 1, V::stop } } },
        GuardCase { "term_while_writing_stops", { { 0, 1, 0, true, 0, V::stop } } },
        GuardCase { "ctrl_c_while_writing_warns_once", { { 1, 0, 0, true, 0, V::warn }, { 1, 0, 0, true, 1, V::goOn }, { 1, 0, 0, true, 60, V::goOn } } },
        GuardCase { "a_second_within_the_window_stops", { { 1, 0, 0, true, 10, V::warn }, { 2, 0, 0, true, 10 + window, V::stop } } },
        GuardCase { "a_second_after_the_window_warns_again", { { 1, 0, 0, true, 10, V::warn }, { 2, 0, 0, true, 10.5 + window, V::warn },
                                                               { 3, 0, 0, true, 11 + window, V::stop } } },
        GuardCase { "two_between_looks_stop", { { 2, 0, 0, true, 0, V::stop } } },
        GuardCase { "term_after_a_warning_stops", { { 1, 0, 0, true, 0, V::warn }, { 1, 1, 0, true, 100, V::stop } } },
        GuardCase { "hangup_before_the_erasing_stops", { { 0, 0, 0, false, 0, V::goOn }, { 0, 0, 1, false, 1, V::stop } } },
        GuardCase { "hangup_while_writing_goes_on", { { 0, 0, 1, true, 0, V::terminalGone }, { 0, 0, 1, true, 1, V::goOn },
                                                      { 0, 0, 2, true, 2, V::terminalGone }, { 0, 0, 2, true, 100, V::goOn } } },
        // The Ctrl-C that came with it is weighed at the next look, within its window still.
        GuardCase { "hangup_and_ctrl_c_together_are_both_heard", { { 1, 0, 1, true, 0, V::terminalGone }, { 1, 0, 1, true, 0.05, V::warn },
                                                                   { 2, 0, 1, true, 1, V::stop } } },
        GuardCase { "term_after_a_hangup_stops", { { 0, 0, 1, true, 0, V::terminalGone }, { 0, 1, 1, true, 1, V::stop } } }),
    [] (const auto& c) { return std::string (c.param.name); });

struct WaitCase
{
    UpdatePhase phase;
    int region;
    double seconds;
    const char* text;
};

TEST (WaitText, a_long_wait_says_what_it_waits_for_and_how_long_it_may_last)
{
    const WaitCase cases[] = {
        { UpdatePhase::identity, -1, 1.9, "" },
        { UpdatePhase::identity, -1, 2.0, "waiting 2 s for the pedal to answer the identity request (it may take up to 30 s)" },
        { UpdatePhase::versionUp, -1, 29.9, "waiting 29 s for the pedal to answer the version-up request (it may take up to 30 s)" },
        { UpdatePhase::erase, 2, 3.0, "waiting 3 s for the pedal to answer the erase request of region MAIN (it may take up to 30 s)" },
        { UpdatePhase::erase, 99, 3.0, "waiting 3 s for the pedal to answer the erase request of region ? (it may take up to 30 s)" },
        { UpdatePhase::processed, -1, 5.0, "waiting 5 s for the pedal to answer the processed notice (it may take up to 30 s)" },
        { UpdatePhase::codePacket, 0, 9.0, "" }, // its waits show as resends
    };
    for (const auto& c : cases)
        EXPECT_EQ (CommandLineHost::waitText (c.phase, c.region, c.seconds), juce::String (c.text)) << c.text;
    EXPECT_EQ (CommandLineHost::resendText (0x0A4000, 2), "packet at 0x0A4000 sent again, 2 of 7");
}

struct RefusedPortCase
{
    const char* refusing;
    const char* line;
};

TEST_F (HostFixture, a_port_that_cannot_be_opened_shows_its_box_sends_nothing_and_exits_21)
{
    for (const auto& c : { RefusedPortCase { "Pedal In", "ERROR: Can't open MIDI In device.\n" },
                           RefusedPortCase { "Pedal Out", "ERROR: Can't open MIDI Out device.\n" } })
    {
        SCOPED_TRACE (c.refusing);
        std::vector<std::vector<std::uint8_t>> received;
        InMemoryMidiPortLayer layer;
        layer.addInputDevice ("Pedal In");
        layer.addOutputDevice ("Pedal Out", [&received] (const std::uint8_t* m, int n) { received.emplace_back (m, m + n); });
        layer.setRefusesToOpen (c.refusing, true);

        CommandLineHost::Output o { std::tmpfile(), std::tmpfile(), false, {}, {} };
        UpdateState runState; // each run is a program of its own
        UpdateLog runLog { "tarq-update", UpdateLog::Destination::nowhere(), runState };
        CommandLineHost host (layer, runState, runLog, o, stop);
        EXPECT_EQ (host.run (0, "Pedal In", 0, "Pedal Out"), 21);
        EXPECT_EQ (contentsOf (o.err), std::string (c.line)
                                           + "tarq-update: the pedal: nothing was sent to it; it keeps the firmware it has\n"
                                             "tarq-update: next: close any other program that uses the port, check the "
                                             "pedal's ports with 'tarq-update --list --probe', and run tarq-update again\n");
        EXPECT_TRUE (received.empty());
        EXPECT_EQ (layer.openInputPorts(), 0);
        EXPECT_EQ (layer.openOutputPorts(), 0);
        std::fclose (o.out);
        std::fclose (o.err);
    }
}

// Unplugged as the first packet goes: the kernel answers that send's wait for room with an
// error event, and every later call with "no such device". Neither send left: the terminal
// says no "sent again", and the log ends with the failure the terminal states.
class OutputUnpluggedAtSend final : public MidiOutPort
{
public:
    OutputUnpluggedAtSend (pedalsim::PedalSimulator& p, int send) : pedal (p), unplugAt (send) {}

    SendOutcome sendSysEx (const std::uint8_t* body, int bodyLength) override
    {
        if (++sends >= unplugAt)
            return { false, sends == unplugAt ? PortFailure { PortFailure::Kind::failed, "Input/output error" }
                                              : PortFailure { PortFailure::Kind::gone, "No such device" } };
        sendFramed (pedal, body, bodyLength);
        return { true, {} };
    }

private:
    pedalsim::PedalSimulator& pedal;
    const int unplugAt;
    int sends = 0;
};

TEST_F (HostFixture, after_an_unplug_no_send_is_said_sent_again_and_the_log_ends_as_the_terminal_does)
{
    const juce::TemporaryFile file;
    pedalsim::PedalSimulator pedal;
    midi.addInputDevice ("Pedal");
    pedal.setSender ([this] (const std::uint8_t* m, int length) { midi.deliverToInput ("Pedal", m, length); });
    // Sends 1 to 4: identity, version-up, two erases; 5 is the first packet.
    midi.addLinkedOutputDevice ("Pedal", [&pedal] { return std::make_unique<OutputUnpluggedAtSend> (pedal, 5); });
    int code = 0;
    {
        UpdateLog fileLog ("tarq-update", UpdateLog::Destination::file (file.getFile()), state);
        code = CommandLineHost (midi, state, fileLog, output, stop).run (0, "Pedal", 0, "Pedal");
    }
    EXPECT_EQ (code, 4);
    const auto out = contentsOf (output.out);
    const auto err = contentsOf (output.err);
    EXPECT_EQ ((out + err).find ("sent again"), std::string::npos) << out << err;
    const std::string gone = "the MIDI interface is gone (the system says: \"No such device\")";
    EXPECT_NE (err.find ("tarq-update: failed: the code packet of region "), std::string::npos) << err;
    EXPECT_NE (err.find (", which could not leave: " + gone + "\n"), std::string::npos) << err;
    const auto lines = juce::StringArray::fromLines (file.getFile().loadFileAsString().trimEnd());
    EXPECT_EQ (lines[lines.size() - 1].toStdString(), "ended: failed: a request could not leave: " + gone + ", exit code 4")
        << lines.joinIntoString ("\n");
    EXPECT_EQ (pedal.requestCount (pedalsim::RequestKind::codePacket), 0);
}

TEST_F (HostFixture, a_port_gone_from_the_panels_list_is_refused_before_anything_is_opened)
{
    SimulatedPedalDevice device (midi, {}, SimulatedPedalDevice::Delivery::ownThread);
    for (const auto& [index, name] : { std::pair<int, const char*> { 0, "Unplugged Pedal" }, { 1, "Simulated Pedal" } })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (runHost (0, "Simulated Pedal", index, name), 21);
        EXPECT_EQ (device.pedal().receivedMessages().size(), 0u);
        EXPECT_EQ (midi.openInputPorts() + midi.openOutputPorts(), 0);
    }
    EXPECT_EQ (contentsOf (output.err), "tarq-update: the ports chosen are no longer listed as they were\n"
                                        "tarq-update: the ports chosen are no longer listed as they were\n");
}

// Two pedals of one model list the same name: the one at the chosen position is updated, and
// the other hears nothing.
TEST_F (HostFixture, of_two_pedals_of_one_name_the_one_at_the_chosen_position_is_updated)
{
    for (const int chosen : { 0, 1 })
    {
        SCOPED_TRACE (chosen);
        InMemoryMidiPortLayer layer;
        pedalsim::PedalBehaviour silent;
        silent.faults = { pedalsim::FaultRule { pedalsim::RequestKind::identity, 1, 0, pedalsim::FaultRule::Action::silent } };
        SimulatedPedalDevice first (layer, chosen == 0 ? pedalsim::PedalBehaviour {} : silent, SimulatedPedalDevice::Delivery::ownThread);
        SimulatedPedalDevice second (layer, chosen == 1 ? pedalsim::PedalBehaviour {} : silent, SimulatedPedalDevice::Delivery::ownThread);
        ASSERT_EQ (layer.getInputDeviceNames(), juce::StringArray ({ "Simulated Pedal", "Simulated Pedal" }));

        CommandLineHost::Output o { std::tmpfile(), std::tmpfile(), false, {}, {} };
        UpdateState runState; // each run is a program of its own
        UpdateLog runLog { "tarq-update", UpdateLog::Destination::nowhere(), runState };
        CommandLineHost host (layer, runState, runLog, o, stop);
        EXPECT_EQ (host.run (chosen, "Simulated Pedal", chosen, "Simulated Pedal"), 0) << contentsOf (o.err);
        auto& updated = chosen == 0 ? first : second;
        auto& other = chosen == 0 ? second : first;
        EXPECT_TRUE (updated.pedal().processedAnswered());
        EXPECT_EQ (other.pedal().receivedMessages().size(), 0u);
        std::fclose (o.out);
        std::fclose (o.err);
    }
}
// The redrawn line is what lies between a carriage return and the next one or the line's end.
std::vector<std::string> redrawnLines (const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in (out);
    for (std::string line; std::getline (in, line);)
    {
        for (auto pos = line.find ("\033[K"); pos != std::string::npos; pos = line.find ("\033[K"))
            line.erase (pos, 3);
        for (auto cr = line.find ('\r'); cr != std::string::npos;)
        {
            const auto next = line.find ('\r', cr + 1);
            lines.push_back (line.substr (cr + 1, next == std::string::npos ? std::string::npos : next - cr - 1));
            cr = next;
        }
    }
    return lines;
}

TEST_F (HostFixture, the_redrawn_line_is_cut_to_the_width_and_follows_a_narrower_terminal)
{
    SimulatedPedalDevice device (midi, {}, SimulatedPedalDevice::Delivery::ownThread);
    int asked = 0;
    output.redrawLine = true;
    // Wide enough for the first two redraws only; the terminal then narrows.
    output.columns = [&asked] { return ++asked <= 2 ? 30 : 15; };
    EXPECT_EQ (runHost(), 0);

    const auto lines = redrawnLines (contentsOf (output.out));
    ASSERT_GT (asked, 3);
    ASSERT_GE (lines.size(), 3u);
    // One column is kept free.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_LE (lines[i].size(), i < 2 ? 29u : 14u) << i << ": " << lines[i];
}

// However narrow the terminal, the line gives up whole parts and never cuts the time left.
TEST (RedrawnLine, gives_up_whole_parts_on_a_narrow_terminal_and_never_cuts_the_time)
{
    const std::int64_t total = 3149082, written = 12288;
    const double rate = static_cast<double> (total - written) / 65.0; // 1:05 left
    const auto resend = CommandLineHost::resendText (0x003000, 3);
    struct Case { int width; bool resent; const char* line; };
    const Case cases[] = {
        { 120, true, "writing BOOT       0%  12288/3149082 bytes  48.3 kB/s  1:05 left  packet at 0x003000 sent again, 3 of 7" },
        { 79, true, "writing BOOT   0%  12288/3149082 bytes  packet at 0x003000 sent again, 3 of 7" }, // 80 columns
        { 59, true, "  0%  packet at 0x003000 sent again, 3 of 7" },
        { 79, false, "writing BOOT       0%  12288/3149082 bytes  48.3 kB/s  1:05 left" },
        { 60, false, "writing BOOT   0%  12288/3149082 bytes  48.3 kB/s  1:05 left" },
        { 59, false, "writing BOOT   0%  12288/3149082 bytes  1:05 left" }, // 60 columns
        { 36, false, "  0%  12288/3149082 bytes  1:05 left" },
        { 30, false, "  0%  1:05 left" },
        { 10, false, "  0%  1:05" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CommandLineHost::redrawnLine ("writing BOOT", written, total, rate, c.resent ? resend : juce::String(), c.width),
                   c.line)
            << c.width;
    for (int width = 16; width <= 130; ++width)
    {
        const auto line = CommandLineHost::redrawnLine ("writing BOOT", written, total, rate, {}, width);
        EXPECT_LE (line.length(), width);
        EXPECT_TRUE (line.contains ("1:05 left")) << width << ": " << line;
        const auto whileResent = CommandLineHost::redrawnLine ("writing BOOT", written, total, rate, resend, width);
        EXPECT_LE (whileResent.length(), width);
        EXPECT_TRUE (whileResent.contains (resend) || (width < 43 && whileResent.contains ("1:05 left"))) << width << ": " << whileResent;
    }
    // Before the rate is known there is no time to keep.
    EXPECT_EQ (CommandLineHost::redrawnLine ("identity", 0, total, 0.0, {}, 59), "identity           0%  0/3149082 bytes");
}

// A reply as the simulated pedal sends it: model code, then the four version bytes.
std::vector<std::uint8_t> identityReply (std::uint8_t model, std::vector<std::uint8_t> version = { '1', '.', '2', '1' })
{
    const std::uint8_t head[] = { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, model, 0x00, 0x00, 0x00 };
    version.insert (version.begin(), std::begin (head), std::end (head));
    version.push_back (0xF7);
    return version;
}

struct ReplyCase
{
    const char* what;
    std::vector<std::uint8_t> message;
    bool read;
    int modelCode;
    bool pedal;
    const char* version;
};

TEST (PedalProbe, reads_an_identity_reply_without_going_past_its_end)
{
    const auto full = identityReply (0x65);
    const ReplyCase cases[] = {
        { "the pedal", full, true, 0x65, true, "1.21" },
        { "the other model", identityReply (0x62), true, 0x62, true, "1.21" },
        { "another device", identityReply (0x10), true, 0x10, false, "1.21" },
        { "unprintable version", identityReply (0x65, { 0x00, 0x01, 0x1B, 0x7F }), true, 0x65, true, "00 01 1b 7f" },
        { "cut after the model code", { full.begin(), full.begin() + 8 }, true, 0x65, true, "?" },
        { "cut inside the version", { full.begin(), full.begin() + 12 }, true, 0x65, true, "?" },
        { "the closing byte where the version ends", { full.begin(), full.begin() + 14 }, true, 0x65, true, "?" },
        { "cut before the model code", { full.begin(), full.begin() + 6 }, false, 0, false, "" },
        { "an identity request", { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }, false, 0, false, "" },
        { "a status reply", { 0xF0, 0x52, 0x00, 0x65, 0x02, 0x00, 0xF7 }, false, 0, false, "" },
        { "nothing", {}, false, 0, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A copy of exactly its length, so that a read past the end is one the sanitizers see.
        std::unique_ptr<std::uint8_t[]> exact (new std::uint8_t[std::max<size_t> (1, c.message.size())]);
        std::copy (c.message.begin(), c.message.end(), exact.get());
        PedalProbe::Answer answer;
        ASSERT_EQ (PedalProbe::readIdentityReply (c.message.empty() ? nullptr : exact.get(), static_cast<int> (c.message.size()), answer), c.read);
        if (! c.read)
            continue;
        EXPECT_EQ (answer.modelCode, c.modelCode);
        EXPECT_EQ (answer.pedal, c.pedal);
        EXPECT_EQ (answer.version, c.version);
    }
}

// Two pedals of one name, a pedal silent to the identity request and a device of another make.
TEST (PedalProbe, pairs_each_answer_with_its_ports_and_waits_a_bounded_number_of_polls)
{
    InMemoryMidiPortLayer layer;
    pedalsim::PedalBehaviour silent, otherMake;
    silent.faults = { pedalsim::FaultRule { pedalsim::RequestKind::identity, 1, 0, pedalsim::FaultRule::Action::silent } };
    otherMake.modelCode = 0x10;
    const auto delivery = SimulatedPedalDevice::Delivery::synchronous;
    SimulatedPedalDevice first (layer, {}, delivery);
    SimulatedPedalDevice quiet (layer, silent, delivery, "Quiet Pedal");
    SimulatedPedalDevice second (layer, {}, delivery);
    SimulatedPedalDevice other (layer, otherMake, delivery, "Other Device");

    int polls = 0;
    PedalProbe probe (layer, [&polls] { ++polls; });
    const auto answers = probe.run (layer.getInputDeviceNames(), layer.getOutputDeviceNames());

    struct Expected { int port; int modelCode; bool pedal; const char* name; };
    const Expected expected[] = { { 0, 0x65, true, "Simulated Pedal" }, { 2, 0x65, true, "Simulated Pedal" }, { 3, 0x10, false, "Other Device" } };
    ASSERT_EQ (answers.size(), std::size (expected));
    for (size_t i = 0; i < answers.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (answers[i].input, expected[i].port);
        EXPECT_EQ (answers[i].output, expected[i].port);
        EXPECT_EQ (answers[i].inputName, expected[i].name);
        EXPECT_EQ (answers[i].outputName, expected[i].name);
        EXPECT_EQ (answers[i].modelCode, expected[i].modelCode);
        EXPECT_EQ (answers[i].pedal, expected[i].pedal);
        EXPECT_EQ (answers[i].version, "1.21");
    }
    // Three answers, each followed by a short quiet wait; the silent output waits out its bound.
    EXPECT_EQ (polls, 3 * PedalProbe::quietPollsAfterAnswer + PedalProbe::pollsPerOutput);
    EXPECT_EQ (probe.pollsWaited(), polls);

    // Each device heard the identity request and nothing else; every port is closed again.
    for (auto* device : { &first, &quiet, &second, &other })
    {
        const auto& heard = device->pedal().receivedMessages();
        ASSERT_EQ (heard.size(), 1u);
        EXPECT_EQ (device->pedal().requestCount (pedalsim::RequestKind::identity), 1);
    }
    EXPECT_EQ (layer.openInputPorts() + layer.openOutputPorts(), 0);
}
// An output the probe could not ask is named with the system's reason, never left out in
// silence; with no pedal answering elsewhere, --list --probe then ends with the code of
// "Can't open MIDI Out device.".
TEST (PedalProbe, names_each_output_it_could_not_ask_and_why)
{
    InMemoryMidiPortLayer layer;
    SimulatedPedalDevice held (layer, {}, SimulatedPedalDevice::Delivery::synchronous, "Held Pedal");
    SimulatedPedalDevice answering (layer, {}, SimulatedPedalDevice::Delivery::synchronous, "Open Pedal");
    layer.setRefusesToOpen ("Held Pedal", true, { PortFailure::Kind::busy, "Device or resource busy", "/dev/snd/midiC1D0" });

    PedalProbe probe (layer, [] {});
    auto answers = probe.run (layer.getInputDeviceNames(), layer.getOutputDeviceNames());
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0].outputName, "Open Pedal");
    ASSERT_EQ (probe.unasked().size(), 1u);
    EXPECT_EQ (cli::probeListing (answers, probe.unasked()),
               "Answers to the identity request:\n"
               "  input 2 \"Open Pedal\", output 2 \"Open Pedal\": model code 0x65, version 1.21\n"
               "Outputs not asked:\n"
               "  output 1 \"Held Pedal\": could not be opened: another program uses the MIDI output (/dev/snd/midiC1D0) "
               "(the system says: \"Device or resource busy\")\n");
    EXPECT_EQ (cli::probeExitCode (answers, probe.unasked()), 0) << "the pedal answered on another output";
    EXPECT_EQ (held.pedal().receivedMessages().size(), 0u);

    // Every output refused: no answer, and the listing says why for each.
    InMemoryMidiPortLayer refusing;
    refusing.addInputDevice ("Pedal In");
    refusing.addOutputDevice ("Out A", {});
    refusing.addOutputDevice ("Out B", {});
    const PortFailure notTheUsers { PortFailure::Kind::denied, "Permission denied", "/dev/snd/controlC2" };
    refusing.setRefusesToOpen ("Out A", true, notTheUsers);
    refusing.setRefusesToOpen ("Out B", true, notTheUsers);
    PedalProbe refused (refusing, [] {});
    answers = refused.run (refusing.getInputDeviceNames(), refusing.getOutputDeviceNames());
    EXPECT_TRUE (answers.empty());
    ASSERT_EQ (refused.unasked().size(), 2u);
    const auto listing = cli::probeListing (answers, refused.unasked());
    EXPECT_TRUE (listing.contains ("  output 2 \"Out B\": could not be opened: you may not open /dev/snd/controlC2 "
                                   "(the system says: \"Permission denied\")\n"))
        << listing;
    EXPECT_EQ (cli::probeExitCode (answers, refused.unasked()), 21);

    // No input to hear an answer on: no output is asked, and each says so.
    layer.setRefusesToOpen ("Held Pedal", false);
    PedalProbe deaf (layer, [] {});
    EXPECT_TRUE (deaf.run ({}, layer.getOutputDeviceNames()).empty());
    ASSERT_EQ (deaf.unasked().size(), 2u);
    EXPECT_TRUE (cli::probeListing ({}, deaf.unasked()).contains ("  output 1 \"Held Pedal\": no input could be opened to hear an answer\n"));
    EXPECT_EQ (layer.openInputPorts() + layer.openOutputPorts() + refusing.openInputPorts(), 0);
}

// Without --in and --out: the probe's one pedal is updated, a pedal silent to the identity
// request beside it hears only that request; with two pedals answering nothing is updated.
TEST_F (HostFixture, the_pedal_the_probe_finds_is_the_one_updated_and_two_pedals_update_none)
{
    for (const bool secondAnswers : { false, true })
    {
        SCOPED_TRACE (secondAnswers);
        InMemoryMidiPortLayer layer;
        pedalsim::PedalBehaviour silent;
        silent.faults = { pedalsim::FaultRule { pedalsim::RequestKind::identity, 1, 0, pedalsim::FaultRule::Action::silent } };
        SimulatedPedalDevice quiet (layer, secondAnswers ? pedalsim::PedalBehaviour {} : silent, SimulatedPedalDevice::Delivery::ownThread);
        SimulatedPedalDevice pedal (layer, {}, SimulatedPedalDevice::Delivery::ownThread);
        const auto inputs = layer.getInputDeviceNames();
        const auto outputs = layer.getOutputDeviceNames();

        int asked = 0;
        CommandLineHost::Output o { std::tmpfile(), std::tmpfile(), false, {}, {} };
        UpdateState runState; // each run is a program of its own
        UpdateLog runLog { "tarq-update", UpdateLog::Destination::nowhere(), runState };
        CommandLineHost host (layer, runState, runLog, o, stop);
        const int code = host.run ([&] (MidiPortLayer&) -> std::optional<CommandLineHost::Ports> {
            ++asked;
            const auto found = cli::onePedal (PedalProbe (layer).run (inputs, outputs), {}, {});
            if (! found)
                return std::nullopt;
            return CommandLineHost::Ports { found->input, found->inputName, found->output, found->outputName };
        });
        EXPECT_EQ (asked, 1);
        EXPECT_EQ (code, secondAnswers ? 64 : 0) << contentsOf (o.err);
        EXPECT_EQ (pedal.pedal().processedAnswered(), ! secondAnswers);
        EXPECT_EQ (quiet.pedal().receivedMessages().size(), 1u); // the identity request
        if (secondAnswers)
        {
            EXPECT_EQ (pedal.pedal().receivedMessages().size(), 1u);
        }
        EXPECT_EQ (layer.openInputPorts() + layer.openOutputPorts(), 0);
        std::fclose (o.out);
        std::fclose (o.err);
    }
}
// Without --in and --out, the only device that answers is not a pedal: the update talks to it
// and ends as the window does with it ("Illegal device connected.", exit code 11), naming its
// model code and the pedals' own; the log holds the probe's request as well as the update's.
TEST_F (HostFixture, the_only_device_that_answers_is_the_one_the_update_talks_to)
{
    const juce::TemporaryFile file;
    pedalsim::PedalBehaviour other;
    other.modelCode = 0x10;
    SimulatedPedalDevice device (midi, other, SimulatedPedalDevice::Delivery::ownThread, "Other Device");
    int code = 0;
    {
        UpdateLog fileLog ("tarq-update", UpdateLog::Destination::file (file.getFile()), state);
        CommandLineHost host (midi, state, fileLog, output, stop);
        code = host.run ([&] (MidiPortLayer& logged) -> std::optional<CommandLineHost::Ports> {
            const auto found = cli::onePedal (PedalProbe (logged).run (midi.getInputDeviceNames(), midi.getOutputDeviceNames()),
                                              {}, {});
            if (! found)
                return std::nullopt;
            return CommandLineHost::Ports { found->input, found->inputName, found->output, found->outputName };
        });
    }
    EXPECT_EQ (code, 11);
    const auto err = contentsOf (output.err);
    EXPECT_NE (err.find ("ERROR: Illegal device connected.\n"), std::string::npos) << err;
    EXPECT_NE (err.find ("tarq-update: failed: the identity request, answered with model code 0x10"), std::string::npos) << err;
    EXPECT_NE (err.find ("(it is for the pedals with model code 0x65 or 0x62)"), std::string::npos) << err;
    // The probe's identity request and the update's, and nothing more.
    ASSERT_EQ (device.pedal().receivedMessages().size(), 2u);
    const auto lines = juce::StringArray::fromLines (file.getFile().loadFileAsString().trimEnd());
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("summary requests=2 ")) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[lines.size() - 1], "ended: failed: the device is not a pedal this updater knows, exit code 11");
    EXPECT_EQ (midi.openInputPorts() + midi.openOutputPorts(), 0);
}
// Ctrl-C while the probe waits: no further output is asked, and the update never starts.
TEST_F (HostFixture, a_stop_during_the_probe_ends_it_and_the_update_never_starts)
{
    SimulatedPedalDevice silentFirst (midi, [] {
        pedalsim::PedalBehaviour b;
        b.faults = { pedalsim::FaultRule { pedalsim::RequestKind::identity, 1, 0, pedalsim::FaultRule::Action::silent } };
        return b;
    }(), SimulatedPedalDevice::Delivery::synchronous, "Quiet Pedal");
    SimulatedPedalDevice pedal (midi, {}, SimulatedPedalDevice::Delivery::synchronous);

    int polls = 0;
    const auto code = CommandLineHost (midi, state, log, output, stop).run ([&] (MidiPortLayer&) -> std::optional<CommandLineHost::Ports> {
        PedalProbe probe (midi, [&] { if (++polls == 3) { stop.interrupts = 1; stop.any = true; } }, &stop.any);
        const auto found = cli::onePedal (probe.run (midi.getInputDeviceNames(), midi.getOutputDeviceNames()), {}, {});
        if (! found)
            return std::nullopt;
        return CommandLineHost::Ports { found->input, found->inputName, found->output, found->outputName };
    });
    EXPECT_EQ (code, 130);
    EXPECT_EQ (polls, 3);
    EXPECT_EQ (silentFirst.pedal().receivedMessages().size(), 1u);
    EXPECT_EQ (pedal.pedal().receivedMessages().size(), 0u);
    EXPECT_EQ (midi.openInputPorts() + midi.openOutputPorts(), 0);
    EXPECT_EQ (contentsOf (output.err), "tarq-update: interrupted\n");
}
} // namespace
