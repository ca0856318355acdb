// The command-line host in-process, where the ports can be counted: the window's panel without
// a window, against a simulated pedal on in-process MIDI ports.

#include "app/CommandLineHost.h"
#include "log/UpdateLog.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "sim/SimulatedPedalDevice.h"

#include <gtest/gtest.h>

#include <cstdio>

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
        CommandLineHost host (midi, log, output, stop);
        return host.run (in, inName, out, outName);
    }

    InMemoryMidiPortLayer midi;
    UpdateLog log { "tarq-update", UpdateLog::Destination::nowhere() };
    CommandLineHost::Output output;
    std::atomic<bool> stop { false };
};

// Sets the stop flag on the message thread, as the signal handler's flag is seen, once the
// pedal has taken that many code packets.
class StopAfterPackets final : private juce::Timer
{
public:
    StopAfterPackets (SimulatedPedalDevice& d, std::atomic<bool>& s, int p) : device (d), stop (s), packets (p)
    {
        startTimer (1);
    }
    ~StopAfterPackets() override { stopTimer(); }

    int packetsWhenStopped = -1;

private:
    void timerCallback() override
    {
        const int seen = device.pedal().requestCount (pedalsim::RequestKind::codePacket);
        if (seen >= packets && ! stop.load())
        {
            packetsWhenStopped = seen;
            stop.store (true);
        }
    }

    SimulatedPedalDevice& device;
    std::atomic<bool>& stop;
    const int packets;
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

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ (runHost(), 130);
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 20000u);

    EXPECT_EQ (midi.openInputPorts(), 0);
    EXPECT_EQ (midi.openOutputPorts(), 0);
    ASSERT_GE (stopper.packetsWhenStopped, 20);
    // Nothing leaves once run() has returned, and the update was far from its end.
    const int packetsAtEnd = device.pedal().requestCount (pedalsim::RequestKind::codePacket);
    juce::Thread::sleep (100);
    EXPECT_EQ (device.pedal().requestCount (pedalsim::RequestKind::codePacket), packetsAtEnd);
    EXPECT_LT (packetsAtEnd, 200);
    EXPECT_EQ (device.pedal().requestCount (pedalsim::RequestKind::processed), 0);
    EXPECT_EQ (contentsOf (output.err), "tarq-update: interrupted; the update was stopped and the ports closed\n");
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

        CommandLineHost::Output o { std::tmpfile(), std::tmpfile(), false };
        CommandLineHost host (layer, log, o, stop);
        EXPECT_EQ (host.run (0, "Pedal In", 0, "Pedal Out"), 21);
        EXPECT_EQ (contentsOf (o.err), c.line);
        EXPECT_TRUE (received.empty());
        EXPECT_EQ (layer.openInputPorts(), 0);
        EXPECT_EQ (layer.openOutputPorts(), 0);
        std::fclose (o.out);
        std::fclose (o.err);
    }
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

        CommandLineHost::Output o { std::tmpfile(), std::tmpfile(), false };
        CommandLineHost host (layer, log, o, stop);
        EXPECT_EQ (host.run (chosen, "Simulated Pedal", chosen, "Simulated Pedal"), 0) << contentsOf (o.err);
        auto& updated = chosen == 0 ? first : second;
        auto& other = chosen == 0 ? second : first;
        EXPECT_TRUE (updated.pedal().processedAnswered());
        EXPECT_EQ (other.pedal().receivedMessages().size(), 0u);
        std::fclose (o.out);
        std::fclose (o.err);
    }
}
} // namespace
