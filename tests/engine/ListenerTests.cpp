// The reply listener, fed through the input port that "Execute" opened, while the update
// thread is held inside its first wait.

#include "tests/engine/EngineFixture.h"

#include <numeric>

namespace
{
// One message, the state it meets and the state it must leave behind. The wait member comes last
// and has a default, so a case names it only when the update thread should be waiting for
// something other than what the message looks like.
struct ListenerCase
{
    // Becomes part of the generated test name, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::uint8_t> message;
    // A status reply is accepted only if its byte 3 equals this id; before any identity that means
    // 0.
    int deviceIdBefore;
    // Otherwise the single value that must be queued: 0 for an accepted identity, 100 for a
    // refused one, byte 5 for a status reply.
    int expectedStatus; // -1: the message changes nothing
    int expectedDeviceId;
    // What the update thread waits for; by default the kind of reply the message looks like.
    enum class Wait { asMessage, identity, status } wait = Wait::asMessage;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ListenerCase. A failure then shows the case name instead of a dump of the struct.
void PrintTo (const ListenerCase& c, std::ostream* os) { *os << c.name; }

// Also serves the TEST_F tests below, which have no parameter and so must not call GetParam.
struct ListenerTest : public ::testing::TestWithParam<ListenerCase>, public TestServices
{
    ListenerTest()
    {
        // The order matters: "Other" is added second, and a later test opens it as index 1.
        midi.addInputDevice ("Pedal");
        midi.addOutputDevice ("Pedal", nullptr);
        midi.addInputDevice ("Other");
        // Set before the button is clicked, so the first wait is already caught. While it is held
        // here, the update thread cannot take the replies that the tests want to inspect.
        poll.onPoll = [this] {
            holding = true;
            while (! released)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        };
        panel = std::make_unique<MainComponent> (services);
        probe = std::make_unique<MainComponentProbe> (*panel);
        panel->buttonClicked (&probe->executeButton());
        // An ASSERT macro returns from the function and so cannot be used in a constructor; after
        // a failure here the test body still runs.
        EXPECT_TRUE (dispatchUntil ([this] { return holding.load(); }));
    }

    ~ListenerTest() override
    {
        // Must come before the panel goes: the polling lambda loops until this is set, so a panel
        // that waits for its thread would never finish.
        released = true;
        panel.reset();
    }

    // Atomic because two threads share them: the polling lambda sets the first and reads the
    // second, the test does the reverse.
    std::atomic<bool> holding { false }, released { false };
    std::unique_ptr<MainComponent> panel;
    std::unique_ptr<MainComponentProbe> probe;
};

TEST_P (ListenerTest, stores_only_what_a_valid_reply_says)
{
    const auto& c = GetParam();
    probe->setDeviceId (c.deviceIdBefore);
    // The size is checked first because length_1 has no byte 1. Anything without 0x7E there, even
    // a note-on, is sent while a status is awaited.
    const bool looksLikeIdentity = c.message.size() > 1 && c.message[1] == 0x7E;
    probe->setAwaitingIdentity (c.wait == ListenerCase::Wait::asMessage ? looksLikeIdentity
                                                                        : c.wait == ListenerCase::Wait::identity);

    // Exactly as long as the message, so reading past its end is caught by the sanitizers.
    auto bytes = std::make_unique<std::uint8_t[]> (std::max<size_t> (c.message.size(), 1));
    std::copy (c.message.begin(), c.message.end(), bytes.get());
    midi.deliverToInput ("Pedal", bytes.get(), static_cast<int> (c.message.size()));

    const auto queued = probe->takeQueuedReplies();
    // Comparing whole vectors also catches a reply that is queued twice. For example,
    // identity_foreign_refused must give exactly { 100 }, and a case with -1 an empty queue.
    EXPECT_EQ (queued, c.expectedStatus < 0 ? std::vector<std::int32_t> {} : std::vector<std::int32_t> { c.expectedStatus });
    EXPECT_EQ (probe->deviceId(), c.expectedDeviceId);
}

using B = std::vector<std::uint8_t>;

// An identity needs 0x06 and 0x02 in bytes 3 and 4 and takes its model code from byte 6, so seven
// bytes suffice. A status needs the device id in byte 3 and zero in byte 4, and takes its value
// from byte 5, so six suffice, even if that byte is the closing 0xF7. Byte 2 varies among accepted
// messages, as does byte 5 of an identity.
INSTANTIATE_TEST_SUITE_P (
    Replies, ListenerTest,
    ::testing::Values (
        ListenerCase { "identity_65_accepted", B { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x65, 0x00, 0x01, 0x00, 0xF7 }, 0, 0, 0x65 },
        ListenerCase { "identity_62_accepted", B { 0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x41, 0x62, 0xF7 }, 0x65, 0, 0x62 },
        ListenerCase { "identity_foreign_refused", B { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x10, 0xF7 }, 0x65, 100, 0x65 },
        ListenerCase { "identity_request_echoed", B { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }, 0, -1, 0 },
        ListenerCase { "identity_wrong_sub_id", B { 0xF0, 0x7E, 0x00, 0x07, 0x02, 0x52, 0x65, 0xF7 }, 0, -1, 0 },
        ListenerCase { "identity_cut_before_model_code", B { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52 }, 0, -1, 0 },
        ListenerCase { "status_0", B { 0xF0, 0x52, 0x33, 0x65, 0x00, 0x00, 0xF7 }, 0x65, 0, 0x65 },
        ListenerCase { "status_11", B { 0xF0, 0x52, 0x00, 0x65, 0x00, 0x0B, 0xF7 }, 0x65, 11, 0x65 },
        ListenerCase { "six_byte_status_reply_stores_its_f7", B { 0xF0, 0x52, 0x00, 0x65, 0x00, 0xF7 }, 0x65, 0xF7, 0x65 },
        ListenerCase { "status_wrong_model_code", B { 0xF0, 0x52, 0x00, 0x62, 0x00, 0x00, 0xF7 }, 0x65, -1, 0x65 },
        ListenerCase { "status_before_identity_needs_model_0", B { 0xF0, 0x52, 0x00, 0x00, 0x00, 0x05, 0xF7 }, 0, 5, 0 },
        ListenerCase { "status_byte_4_not_zero", B { 0xF0, 0x52, 0x00, 0x65, 0x01, 0x00, 0xF7 }, 0x65, -1, 0x65 },
        ListenerCase { "version_up_echoed", B { 0xF0, 0x52, 0x00, 0x65, 0x01, 0xF7 }, 0x65, -1, 0x65 },
        ListenerCase { "code_packet_echoed", B { 0xF0, 0x52, 0x00, 0x65, 0x02, 0x00, 0x60, 0x08, 0x00, 0x00, 0x03, 0x00, 0x50, 0x01, 0x02, 0x7F, 0x55, 0x34, 0x77, 0x7B, 0x0F, 0xF7 }, 0x65, -1, 0x65 },
        ListenerCase { "erase_echoed", B { 0xF0, 0x52, 0x00, 0x65, 0x0A, 0x00, 0x60, 0x08, 0x00, 0x00, 0x00, 0x20, 0x20, 0x00, 0x00, 0xF7 }, 0x65, -1, 0x65 },
        ListenerCase { "other_manufacturer", B { 0xF0, 0x41, 0x00, 0x65, 0x00, 0x00, 0xF7 }, 0x65, -1, 0x65 },
        ListenerCase { "note_on", B { 0x90, 0x40, 0x7F }, 0x65, -1, 0x65 },
        ListenerCase { "program_change", B { 0xC0, 0x05 }, 0x65, -1, 0x65 },
        ListenerCase { "length_1", B { 0xF0 }, 0, -1, 0 },
        ListenerCase { "length_2", B { 0xF0, 0x52 }, 0, -1, 0 },
        ListenerCase { "length_3", B { 0xF0, 0x52, 0x00 }, 0, -1, 0 },
        ListenerCase { "length_4", B { 0xF0, 0x52, 0x00, 0x00 }, 0, -1, 0 },
        ListenerCase { "length_5", B { 0xF0, 0x52, 0x00, 0x00, 0x00 }, 0, -1, 0 },
        ListenerCase { "length_6_is_the_shortest_status", B { 0xF0, 0x52, 0x00, 0x00, 0x00, 0x01 }, 0, 1, 0 },
        ListenerCase { "identity_length_7", B { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x65 }, 0, 0, 0x65 },
        ListenerCase { "identity_length_8", B { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x62, 0xF7 }, 0, 0, 0x62 },
        ListenerCase { "identity_length_5", B { 0xF0, 0x7E, 0x00, 0x06, 0x02 }, 0, -1, 0 },
        // Only an identity reply answers the identity request, and it answers nothing else.
        ListenerCase { "status_0_while_the_identity_is_awaited", B { 0xF0, 0x52, 0x00, 0x00, 0x00, 0x00, 0xF7 }, 0, -1, 0,
                       ListenerCase::Wait::identity },
        ListenerCase { "status_11_while_the_identity_is_awaited", B { 0xF0, 0x52, 0x00, 0x00, 0x00, 0x0B, 0xF7 }, 0, -1, 0,
                       ListenerCase::Wait::identity },
        ListenerCase { "identity_while_a_status_is_awaited", B { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x62, 0xF7 }, 0x65, -1,
                       0x65, ListenerCase::Wait::status },
        ListenerCase { "foreign_identity_while_a_status_is_awaited", B { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x10, 0xF7 },
                       0x65, -1, 0x65, ListenerCase::Wait::status }),
    [] (const auto& instance) { return std::string (instance.param.name); });

TEST_F (ListenerTest, a_reply_from_another_input_changes_nothing)
{
    // The panel listens to this input too, so the message does reach it and has to be turned down
    // because of its source.
    auto other = midi.openInput (1, "Other", panel.get());
    ASSERT_NE (other, nullptr);
    other->start();

    const std::uint8_t identity[] = { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x65, 0xF7 };
    // Without this check the test would also pass if the message had reached nobody.
    EXPECT_EQ (midi.deliverToInput ("Other", identity, sizeof (identity)), 1);

    EXPECT_TRUE (probe->takeQueuedReplies().empty());
    EXPECT_EQ (probe->deviceId(), 0);
}

TEST_F (ListenerTest, replies_that_come_together_are_all_kept_in_the_order_they_came)
{
    probe->setDeviceId (0x65);
    // While an identity is awaited, these status replies would be ignored.
    probe->setAwaitingIdentity (false);
    // The repeated 0 shows that equal values are not merged and that a 0 does not end the
    // sequence.
    const std::uint8_t statuses[] = { 0x05, 0x00, 0x0B, 0x00 };
    for (const auto status : statuses)
    {
        const std::uint8_t reply[] = { 0xF0, 0x52, 0x00, 0x65, 0x00, status, 0xF7 };
        midi.deliverToInput ("Pedal", reply, sizeof (reply));
    }

    EXPECT_EQ (probe->takeQueuedReplies(), (std::vector<std::int32_t> { 5, 0, 11, 0 }));
    EXPECT_EQ (probe->deviceId(), 0x65);
}

TEST_F (ListenerTest, a_burst_beyond_the_queue_keeps_the_oldest_replies_in_order)
{
    probe->setDeviceId (0x65);
    probe->setAwaitingIdentity (false);
    // Ten more than fit. Each reply carries its own index in one byte, so the numbering holds only
    // while the capacity is at most 256; index 256 would arrive as 0.
    for (int i = 0; i < ReplyQueue::capacity + 10; ++i)
    {
        const std::uint8_t reply[] = { 0xF0, 0x52, 0x00, 0x65, 0x00, static_cast<std::uint8_t> (i), 0xF7 };
        midi.deliverToInput ("Pedal", reply, sizeof (reply));
    }

    // Expects 0 up to capacity - 1, so the last ten are the ones dropped. A queue that overwrote
    // its oldest entries would start at 10 instead.
    std::vector<std::int32_t> expected (ReplyQueue::capacity);
    std::iota (expected.begin(), expected.end(), 0);
    EXPECT_EQ (probe->takeQueuedReplies(), expected);
}
} // namespace
