// The simulated pedal as a device of the in-process MIDI layer, opened the way the updater
// opens its ports.

#include "sim/ByteLinkOutlets.h"
#include "sim/SimulatedPedalDevice.h"
#include "tests/sim/PedalTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace
{
using namespace simtest;
using pedalsim::FaultRule;
using pedalsim::PedalBehaviour;
using pedalsim::RequestKind;
using Delivery = SimulatedPedalDevice::Delivery;

// A device with its own thread keeps real time, so these waits are on the clock; only a hang
// outlasts this.
constexpr auto onlyAHang = std::chrono::minutes (5);

// Bodies carry no F0 or F7, since the output port adds the framing. The pedal then records the
// same bytes as identityRequest() and versionUp().
const Bytes identityBody { 0x7E, 0x00, 0x06, 0x01 };
const Bytes versionUpBody { 0x52, 0x00, 0x65, 0x01 };

// The updater's end of the cable: what arrives, and on which thread.
class Listener final : public juce::MidiInputCallback
{
public:
    // Runs on whichever thread delivers the message. The bytes and the thread id are stored under
    // one lock, so entry i of both lists belongs to the same message. The inner scope releases the
    // lock before the notify, so a woken waiter does not run straight into it.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            const auto* data = message.getRawData();
            messages.emplace_back (data, data + message.getRawDataSize());
            threads.push_back (std::this_thread::get_id());
        }
        arrived.notify_all();
    }

    // Returns a copy made under the lock, so a test can compare it while the device's thread goes
    // on delivering.
    std::vector<Bytes> received() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return messages;
    }

    std::vector<std::thread::id> deliveryThreads() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return threads;
    }

    // Waits on the real clock, for the device's own thread.
    bool waitFor (size_t count, std::chrono::milliseconds limit = onlyAHang)
    {
        // The count is the total since the listener was made, not the number of new messages, so
        // callers pass 1, then 2, and so on. The condition is tested before the first wait, so a
        // message that came earlier is not missed. A timeout gives false.
        std::unique_lock<std::mutex> guard (lock);
        return arrived.wait_for (guard, limit, [&] { return messages.size() >= count; });
    }

private:
    mutable std::mutex lock;
    std::condition_variable arrived;
    std::vector<Bytes> messages;
    std::vector<std::thread::id> threads;
};

// Opens input and output by their position in the lists, as the panel does.
struct UpdaterPorts
{
    UpdaterPorts (InMemoryMidiPortLayer& layer, Listener& listener, const juce::String& name = "Simulated Pedal")
    {
        // indexOf gives -1 for a name that is not listed, and that is passed on as it is. A port
        // that cannot be opened stays null, which is why tests that depend on the ports check them
        // first.
        input = layer.openInput (layer.getInputDeviceNames().indexOf (name), name, &listener);
        output = layer.openOutput (layer.getOutputDeviceNames().indexOf (name), name).port;
        if (input != nullptr)
            input->start();
    }

    // Needs an output that was opened, since the pointer is used unchecked. The result is the
    // port's own report of success, not proof that the pedal got the bytes: the bridge model below
    // reports success for a packet it cuts.
    bool send (const Bytes& body) { return output->sendSysEx (body.data(), static_cast<int> (body.size())).left; }

    // Sends a whole message (F0 ... F7) as its body.
    bool sendMessage (const Bytes& message)
    {
        // Cuts off the first and the last byte without looking at them, so the message needs both
        // its F0 and its F7. The 6 bytes of versionUp() become the 4 of versionUpBody.
        const Bytes body (message.begin() + 1, message.end() - 1);
        return send (body);
    }

    std::unique_ptr<MidiInPort> input;
    std::unique_ptr<MidiOutPort> output;
};

TEST (SimulatedPedalDevice, is_listed_as_one_input_and_one_output_of_its_name)
{
    InMemoryMidiPortLayer layer;
    {
        // The inner scope unplugs both pedals while the layer lives on, so the lists can be read
        // again afterwards. While both exist, the names are expected in the order the devices were
        // made.
        SimulatedPedalDevice pedal (layer, {}, Delivery::synchronous);
        SimulatedPedalDevice other (layer, {}, Delivery::synchronous, "Second Pedal");
        EXPECT_EQ (layer.getInputDeviceNames(), juce::StringArray ({ "Simulated Pedal", "Second Pedal" }));
        EXPECT_EQ (layer.getOutputDeviceNames(), juce::StringArray ({ "Simulated Pedal", "Second Pedal" }));
    }
    EXPECT_TRUE (layer.getInputDeviceNames().isEmpty()) << "a destroyed pedal is unplugged";
    EXPECT_TRUE (layer.getOutputDeviceNames().isEmpty());
}

TEST (SimulatedPedalDevice, synchronous_answers_arrive_before_the_send_returns_on_the_sending_thread)
{
    InMemoryMidiPortLayer layer;
    SimulatedPedalDevice pedal (layer, {}, Delivery::synchronous);
    Listener listener;
    UpdaterPorts ports (layer, listener);
    ASSERT_NE (ports.input, nullptr);
    ASSERT_NE (ports.output, nullptr);

    // No wait is needed between a send and its check, because with synchronous delivery the answer
    // comes from inside the send.
    ports.send (identityBody);
    EXPECT_EQ (listener.received(), (std::vector<Bytes> { identityReply65 }));
    ports.send (versionUpBody);
    EXPECT_EQ (listener.received(), (std::vector<Bytes> { identityReply65, status (0) }));
    EXPECT_EQ (listener.deliveryThreads(), (std::vector<std::thread::id> (2, std::this_thread::get_id())));
    EXPECT_EQ (pedal.pedal().receivedMessages(), (std::vector<Bytes> { identityRequest(), versionUp() }));
}

TEST (SimulatedPedalDevice, synchronous_delayed_answers_wait_for_the_owner_to_move_the_clock)
{
    InMemoryMidiPortLayer layer;
    PedalBehaviour behaviour;
    // This local name hides the constant late from simtest, so the action is spelled out in full
    // below.
    FaultRule late;
    late.kind = RequestKind::versionUp;
    late.action = FaultRule::Action::late;
    late.delayMs = 3;
    behaviour.faults = { late };
    SimulatedPedalDevice pedal (layer, behaviour, Delivery::synchronous);
    Listener listener;
    UpdaterPorts ports (layer, listener);

    ports.send (versionUpBody);
    int polls = 0;
    // The limit of 10 turns an answer that never comes into a failed count instead of an endless
    // loop. With a lateness of 3 ms and steps of 1 ms, the third step must release the answer: at
    // two it came early, at four too late.
    while (listener.received().empty() && polls < 10)
    {
        pedal.advanceClock (1);
        ++polls;
    }
    EXPECT_EQ (polls, 3);
    EXPECT_EQ (listener.received(), (std::vector<Bytes> { status (0) }));
}

TEST (SimulatedPedalDevice, with_its_own_thread_answers_arrive_from_that_thread)
{
    InMemoryMidiPortLayer layer;
    SimulatedPedalDevice pedal (layer, {}, Delivery::ownThread);
    Listener listener;
    UpdaterPorts ports (layer, listener);

    ports.send (identityBody);
    // The assertion stops the test here if no answer comes, so the two thread ids read below are
    // sure to exist.
    ASSERT_TRUE (listener.waitFor (1));
    ports.send (versionUpBody);
    ASSERT_TRUE (listener.waitFor (2));
    EXPECT_EQ (listener.received(), (std::vector<Bytes> { identityReply65, status (0) }));
    const auto threads = listener.deliveryThreads();
    EXPECT_NE (threads[0], std::this_thread::get_id());
    // Both answers must share one thread, so a device that started a new thread for each answer
    // would fail here.
    EXPECT_EQ (threads[0], threads[1]);
}

TEST (SimulatedPedalDevice, with_its_own_thread_a_late_answer_follows_the_real_clock)
{
    InMemoryMidiPortLayer layer;
    PedalBehaviour behaviour;
    FaultRule late;
    late.kind = RequestKind::identity;
    late.action = FaultRule::Action::late;
    late.delayMs = 50;
    behaviour.faults = { late };
    SimulatedPedalDevice pedal (layer, behaviour, Delivery::ownThread);
    Listener listener;
    UpdaterPorts ports (layer, listener);

    // The time is taken before the send, so the span measured below includes the whole lateness
    // and cannot come out short because this thread was held up.
    const auto sent = std::chrono::steady_clock::now();
    ports.send (identityBody);
    // 1000 ms is far more than the 50 ms of lateness. If the call did move the device's clock, the
    // answer would come early and the elapsed time below would fall short.
    pedal.advanceClock (1000); // the real clock rules this delivery, so this changes nothing
    ASSERT_TRUE (listener.waitFor (1));
    EXPECT_GE (std::chrono::steady_clock::now() - sent, std::chrono::milliseconds (50));
    EXPECT_EQ (listener.received(), (std::vector<Bytes> { identityReply65 }));
}

TEST (SimulatedPedalDevice, with_its_own_thread_carries_a_whole_region_write)
{
    InMemoryMidiPortLayer layer;
    SimulatedPedalDevice pedal (layer, {}, Delivery::ownThread);
    Listener listener;
    UpdaterPorts ports (layer, listener);

    // The order matters: the pedal is put in version-up mode, the region is erased, the packet is
    // written into it, and the processed message closes the write.
    std::vector<Bytes> requests { versionUp(), eraseRegion (mainInfo) };
    requests.push_back (codePacket (flashMap[mainInfo].address, pattern (4096, 5)));
    requests.push_back (processed());
    for (size_t i = 0; i < requests.size(); ++i)
    {
        const auto& m = requests[i];
        ports.send (Bytes (m.begin() + 1, m.end() - 1));
        // Each request waits for the answer to the one before it, so the total to wait for is i +
        // 1. After the fourth answer the pedal has handled everything, and its flash can be
        // compared.
        ASSERT_TRUE (listener.waitFor (i + 1));
    }
    EXPECT_EQ (listener.received(), std::vector<Bytes> (4, status (0)));
    EXPECT_EQ (range (pedal.pedal().flash(), flashMap[mainInfo].address, 4096), pattern (4096, 5));
    EXPECT_TRUE (pedal.pedal().processedAnswered());
}

TEST (SimulatedPedalDevice, ports_left_open_after_it_is_destroyed_are_silent_and_safe)
{
    for (const auto delivery : { Delivery::synchronous, Delivery::ownThread })
    {
        InMemoryMidiPortLayer layer;
        // Declared before the pedal and the ports, the listener is destroyed after them, so no
        // delivery can reach a listener that is gone.
        Listener listener;
        auto pedal = std::make_unique<SimulatedPedalDevice> (layer, PedalBehaviour {}, delivery);
        UpdaterPorts ports (layer, listener);
        pedal.reset();

        ports.send (identityBody);
        // Nothing can be waited for when nothing should come, so a short sleep gives a wrong
        // delivery time to show itself.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        EXPECT_TRUE (listener.received().empty());
    }
}

TEST (SimulatedPedalDevice, can_be_destroyed_while_the_updater_is_sending)
{
    InMemoryMidiPortLayer layer;
    Listener listener;
    auto pedal = std::make_unique<SimulatedPedalDevice> (layer, PedalBehaviour {}, Delivery::ownThread);
    UpdaterPorts ports (layer, listener);
    // Atomic because this thread sets it while the sender thread reads it.
    std::atomic<bool> stop { false };
    std::thread sender ([&]
                        {
                            while (! stop)
                                ports.send (identityBody);
                        });
    // Three answers show that the sender thread is running and the device is answering, so the
    // reset below falls among live sends.
    ASSERT_TRUE (listener.waitFor (3));
    pedal.reset();
    stop = true;
    sender.join();
    // The count is taken only after the device is gone and the sender has been joined. Answers
    // delivered before that are allowed, however many; one more after it would change the count.
    const auto count = listener.received().size();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (listener.received().size(), count) << "nothing arrives once it is gone";
}

// Through a byte link the updater's output reaches the pedal as bytes in a pipe, read at the
// link's speed; the answers still come back as whole messages.
using ByteLink = SimulatedPedalDevice::ByteLink;

// Polls about once a millisecond, for states such as the link counters that notify nobody. The
// condition runs on the calling thread and is tested before the deadline, so one that came true
// during the last sleep still counts. False means the limit passed.
template <typename Condition>
bool eventually (Condition condition, std::chrono::milliseconds limit = onlyAHang)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// A byte link needs the system's pipes; where there are none, the programs refuse the option
// with the reason, and these tests say it.
class SimulatedPedalDeviceByteLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests below can take for
        // granted that a byte link can be made.
        if (const auto why = pedalsim::byteLinkUnavailable())
            GTEST_SKIP() << *why;
    }
};

// 4096 data bytes pack into 4682: one header for each group of up to seven makes 586 more. The
// command, address, length, CRC and F7 add 18, which gives 4700.
const Bytes mainInfoPacket = codePacket (flashMap[mainInfo].address, pattern (4096, 9));

TEST_F (SimulatedPedalDeviceByteLink, the_updaters_stream_output_carries_a_whole_code_packet)
{
    ASSERT_EQ (mainInfoPacket.size(), 4700u);
    InMemoryMidiPortLayer layer;
    // The first value is the link's speed in bytes a second, so the packet needs about 4.7 ms. The
    // second chooses the bridge model, which is off here so that the whole packet gets through.
    SimulatedPedalDevice pedal (layer, {}, Delivery::ownThread, ByteLink { 1000000.0, false });
    Listener listener;
    UpdaterPorts ports (layer, listener);
    ASSERT_NE (ports.output, nullptr);

    const std::vector<Bytes> requests { versionUp(), eraseRegion (mainInfo), mainInfoPacket, processed() };
    for (size_t i = 0; i < requests.size(); ++i)
    {
        EXPECT_TRUE (ports.sendMessage (requests[i]));
        ASSERT_TRUE (listener.waitFor (i + 1));
    }

    EXPECT_EQ (listener.received(), std::vector<Bytes> (4, status (0)));
    // The requests must come out of the byte stream whole and in order, each with its F0 and F7
    // back in place.
    EXPECT_EQ (pedal.pedal().receivedMessages(), requests);
    EXPECT_EQ (range (pedal.pedal().flash(), flashMap[mainInfo].address, 4096), pattern (4096, 9));
    const auto& link = pedal.linkCounters();
    // The sum follows the four requests: version-up 6, erase 16, packet 4700, processed 6. The
    // counter therefore includes the framing bytes, not the bodies alone.
    EXPECT_EQ (link.bytesSent.load(), 6u + 16u + 4700u + 6u);
    EXPECT_EQ (link.bytesDelivered.load(), link.bytesSent.load());
    EXPECT_EQ (link.bytesDropped.load(), 0u);
}

TEST_F (SimulatedPedalDeviceByteLink, the_bridge_model_loses_what_does_not_fit_the_buffer_and_still_reports_success)
{
    InMemoryMidiPortLayer layer;
    SimulatedPedalDevice pedal (layer, {}, Delivery::ownThread, ByteLink { 1000000.0, true });
    Listener listener;
    UpdaterPorts ports (layer, listener);

    EXPECT_TRUE (ports.sendMessage (versionUp()));
    ASSERT_TRUE (listener.waitFor (1));
    EXPECT_TRUE (ports.sendMessage (eraseRegion (mainInfo)));
    ASSERT_TRUE (listener.waitFor (2));

    EXPECT_TRUE (ports.sendMessage (mainInfoPacket)) << "the old path had no way to tell";
    const auto& link = pedal.linkCounters();
    // The cut packet gets no answer, so the listener has nothing to wait for and the test watches
    // the delivered bytes instead. Of the 4700 bytes 4096 get through, which leaves the 604
    // counted as dropped.
    ASSERT_TRUE (eventually ([&] { return link.bytesDelivered.load() == 6u + 16u + 4096u; }));
    EXPECT_EQ (link.bytesDropped.load(), 604u);

    // The cut packet has no F7: the next message's F0 ends it, and only that message is answered.
    EXPECT_TRUE (ports.sendMessage (processed()));
    ASSERT_TRUE (listener.waitFor (3));
    EXPECT_EQ (listener.received(), std::vector<Bytes> (3, status (0)));
    // The cut packet is missing from the record, so no part of it was taken for a request. It
    // shows only in the count of abandoned messages.
    EXPECT_EQ (pedal.pedal().receivedMessages(), (std::vector<Bytes> { versionUp(), eraseRegion (mainInfo), processed() }));
    EXPECT_EQ (pedal.pedal().requestCount (RequestKind::codePacket), 0);
    EXPECT_EQ (link.messagesAbandoned.load(), 1u);
}

TEST_F (SimulatedPedalDeviceByteLink, pulled_mid_packet_the_send_fails_instead_of_waiting)
{
    InMemoryMidiPortLayer layer;
    SimulatedPedalDevice pedal (layer, {}, Delivery::ownThread, ByteLink { 200000.0, false });
    Listener listener;
    UpdaterPorts ports (layer, listener);

    EXPECT_TRUE (ports.sendMessage (versionUp()));
    ASSERT_TRUE (listener.waitFor (1));
    // The limit counts from the link's first byte. The 6 bytes of the version-up have already
    // passed, so the cut falls 2000 bytes into the packet, about 10 ms after it starts at this
    // speed.
    pedal.unplugLinkAfter (6 + 2000);

    EXPECT_FALSE (ports.sendMessage (mainInfoPacket));
    EXPECT_EQ (pedal.linkCounters().bytesDelivered.load(), 6u + 2000u);
    EXPECT_FALSE (ports.sendMessage (processed())) << "the device stays gone";
    // The 2000 bytes that did arrive never reached an F7, so they are not recorded as a message.
    EXPECT_EQ (pedal.pedal().receivedMessages(), (std::vector<Bytes> { versionUp() }));
    UpdaterPorts again (layer, listener);
    EXPECT_EQ (again.output, nullptr);
}

TEST_F (SimulatedPedalDeviceByteLink, once_unplugged_its_output_cannot_be_opened_again)
{
    InMemoryMidiPortLayer layer;
    SimulatedPedalDevice pedal (layer, {}, Delivery::ownThread, ByteLink { 200000.0, false });
    Listener listener;
    UpdaterPorts ports (layer, listener);
    // Shows that the output could be opened before the unplugging, so the null one at the end is
    // due to that alone. It also guards the send below, which uses the pointer unchecked.
    ASSERT_NE (ports.output, nullptr);

    pedal.unplugLink();
    EXPECT_FALSE (ports.sendMessage (versionUp()));
    UpdaterPorts again (layer, listener);
    EXPECT_EQ (again.output, nullptr);
}

TEST_F (SimulatedPedalDeviceByteLink, destroyed_while_the_updater_holds_its_output_the_sends_fail)
{
    InMemoryMidiPortLayer layer;
    Listener listener;
    // At 3125 bytes a second the packet needs 1504 ms, which leaves ample time to destroy the
    // device while the send is still running.
    auto pedal = std::make_unique<SimulatedPedalDevice> (layer, PedalBehaviour {}, Delivery::ownThread,
                                                         ByteLink { 3125.0, false });
    UpdaterPorts ports (layer, listener);
    // A packet at 5-pin speed is still on its way when the device goes.
    std::thread sender ([&] { EXPECT_FALSE (ports.sendMessage (mainInfoPacket)); });
    // The first delivered byte proves that the send has begun. A reset before that could test only
    // a send to a device already gone.
    ASSERT_TRUE (eventually ([&] { return pedal->linkCounters().bytesDelivered.load() > 0; }));
    pedal.reset();
    // Returns only once the send has given up, so a send left waiting on the destroyed device
    // would hang the test here.
    sender.join();
    EXPECT_FALSE (ports.sendMessage (versionUp()));
    // The packet never arrived whole and the later send failed, so there was no request to answer.
    EXPECT_TRUE (listener.received().empty());
}
} // namespace
