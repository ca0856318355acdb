// Faults injected into the simulated pedal: silence, late and busy answers, lost requests,
// stalls and injected statuses.

#include "tests/sim/PedalTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace simtest;
using pedalsim::FaultRule;
using pedalsim::PedalBehaviour;
using pedalsim::RequestKind;

struct SilenceCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    FaultRule rule;
    std::vector<std::pair<Bytes, bool>> exchanges; // message, whether it is answered
};

// GoogleTest finds this by argument type and prints the name instead of dumping the case's raw
// bytes.
void PrintTo (const SilenceCase& c, std::ostream* os) { *os << c.name; }

struct Silence : public ::testing::TestWithParam<SilenceCase>
{
};

// Only the number of answers is compared here, not their status: one for an answered message, none
// for a silenced one.
TEST_P (Silence, drops_exactly_the_answers_it_names)
{
    const auto& c = GetParam();
    PedalBehaviour behaviour;
    behaviour.faults = { c.rule };
    Pedal pedal (behaviour);
    // Packet rules need erased regions and erase rules need the version-up mode. In the erase case
    // only versionUp goes ahead, so the first erase in the exchanges is still number 1 for the
    // rule.
    if (c.rule.kind == RequestKind::codePacket)
        pedal.prepare ({ mainCode, fileSystem });
    else if (c.rule.kind == RequestKind::erase)
        pedal.send (versionUp());

    int i = 0;
    for (const auto& [message, answered] : c.exchanges)
        EXPECT_EQ (pedal.send (message).size(), answered ? 1u : 0u) << "exchange " << i++;
}

// The two numbers in a rule are where it starts and how many requests it covers, with 0 for no
// end: erase 2, 2 silences the second and third. For packets the first number counts new packets
// and the second counts sends. With 2, 2 the sends A, B, B, B, C lose only the first two Bs; with
// 3, 1 the sends A, A, B, B, packetAtFs lose only the last.
INSTANTIATE_TEST_SUITE_P (
    Pedal, Silence,
    ::testing::Values (
        SilenceCase { "first_identity", FaultRule { RequestKind::identity, 1, 1, silent }, { { identityRequest(), false }, { identityRequest(), true } } },
        SilenceCase { "second_and_third_erase", FaultRule { RequestKind::erase, 2, 2, silent },
                      { { eraseRegion (mainCode), true }, { eraseRegion (boot), false }, { eraseRegion (fileSystem), false },
                        { eraseRegion (mainInfo), true } } },
        SilenceCase { "every_erase_from_the_second", FaultRule { RequestKind::erase, 2, 0, silent },
                      { { eraseRegion (mainCode), true }, { eraseRegion (boot), false }, { eraseRegion (fileSystem), false },
                        { eraseRegion (mainInfo), false } } },
        SilenceCase { "first_two_sends_of_the_second_packet", FaultRule { RequestKind::codePacket, 2, 2, silent },
                      { { packetA, true }, { packetB, false }, { packetB, false }, { packetB, true }, { packetC, true } } },
        SilenceCase { "every_send_of_the_second_packet_and_after", FaultRule { RequestKind::codePacket, 2, 0, silent },
                      { { packetA, true }, { packetA, true }, { packetB, false }, { packetB, false }, { packetC, false } } },
        // A packet counts as new whenever its address differs from the one just before it,
        // even if that address came earlier.
        SilenceCase { "a_packet_sent_again_later_is_a_new_packet", FaultRule { RequestKind::codePacket, 3, 1, silent },
                      { { packetA, true }, { packetB, true }, { packetA, false }, { packetA, true } } },
        SilenceCase { "packets_resent_do_not_move_the_count", FaultRule { RequestKind::codePacket, 3, 1, silent },
                      { { packetA, true }, { packetA, true }, { packetB, true }, { packetB, true }, { packetAtFs, false } } },
        SilenceCase { "the_processed_notice", FaultRule { RequestKind::processed, 1, 1, silent }, { { versionUp(), true }, { processed(), false } } }),
    [] (const auto& row) { return std::string (row.param.name); });

// Both setup answers are dropped, yet the packet gets status 0. After an erase that did not happen
// it would get 27, as in the refused_erase_leaves_the_region case.
TEST (PedalFaults, a_request_whose_answer_is_dropped_still_takes_effect)
{
    PedalBehaviour behaviour;
    behaviour.faults = { FaultRule { RequestKind::versionUp, 1, 1, silent }, FaultRule { RequestKind::erase, 1, 1, silent } };
    Pedal pedal (behaviour);
    EXPECT_TRUE (pedal.send (versionUp()).empty());
    EXPECT_TRUE (pedal.send (eraseMainExample).empty());
    EXPECT_EQ (pedal.send (packetExample), (std::vector<Bytes> { status (0) }));
    EXPECT_EQ (range (pedal.sim.flash(), 0x23000, 3), (Bytes { 0x81, 0x02, 0xFF }));
}

// The clock moves only through advance, so the limits are exact: 1500 ms due, nothing after 1499,
// the answer on the next one.
TEST (PedalFaults, a_late_answer_comes_when_the_clock_reaches_it)
{
    PedalBehaviour behaviour;
    behaviour.faults = { FaultRule { RequestKind::erase, 1, 1, late, 1500 } };
    Pedal pedal (behaviour);
    pedal.send (versionUp());
    EXPECT_TRUE (pedal.send (eraseMainExample).empty());
    EXPECT_EQ (pedal.sim.millisecondsToNextAnswer(), 1500);
    EXPECT_EQ (range (pedal.sim.flash(), 0x23000, 4), Bytes (4, 0xFF)) << "the erase is done at once, only its answer waits";
    EXPECT_TRUE (pedal.advance (1499).empty());
    EXPECT_EQ (pedal.sim.millisecondsToNextAnswer(), 1);
    EXPECT_EQ (pedal.advance (1), (std::vector<Bytes> { status (0) }));
    // With no answer pending the result is -1, which keeps it apart from an answer due now.
    EXPECT_EQ (pedal.sim.millisecondsToNextAnswer(), -1);
}

// The rule covers one send, so the resend at 1000 ms is answered at once and the first answer
// still arrives at 1500. Both are the same seven bytes, with nothing to tell which send they
// belong to.
TEST (PedalFaults, a_late_answer_overtaken_by_a_resend_is_just_an_extra_status_reply)
{
    PedalBehaviour behaviour;
    behaviour.faults = { FaultRule { RequestKind::codePacket, 1, 1, late, 1500 } };
    Pedal pedal (behaviour);
    pedal.prepare ({ mainCode });
    EXPECT_TRUE (pedal.send (packetA).empty());
    pedal.advance (1000);
    EXPECT_EQ (pedal.send (packetA), (std::vector<Bytes> { status (0) }));
    EXPECT_EQ (pedal.advance (500), (std::vector<Bytes> { status (0) }));
    EXPECT_TRUE (pedal.advance (100000).empty());
}

// Unlike a late answer, a busy request also delays what comes after it. Counting from the first
// send, its answer is due at 3000 + 10 = 3010 ms. The resend made at 1000 is handled only then,
// and its answer is due at 3020.
TEST (PedalFaults, a_busy_request_holds_up_every_answer_behind_it_in_order)
{
    PedalBehaviour behaviour;
    behaviour.replyDelayMs = 10;
    behaviour.faults = { FaultRule { RequestKind::codePacket, 1, 1, FaultRule::Action::busy, 3000 } };
    Pedal pedal (behaviour);
    pedal.prepare ({ mainCode });
    // Moves the clock well past the 10 ms reply delay, so no setup answer can turn up among those
    // checked below.
    pedal.advance (100);
    EXPECT_TRUE (pedal.send (packetA).empty());
    pedal.advance (1000);
    EXPECT_TRUE (pedal.send (packetA).empty()) << "the resend waits behind the busy first send";
    // 1000 + 2009 = 3009, one millisecond short of the first answer.
    EXPECT_EQ (pedal.advance (2009), (std::vector<Bytes> {}));
    EXPECT_EQ (pedal.advance (1), (std::vector<Bytes> { status (0) }));
    EXPECT_EQ (pedal.advance (9), (std::vector<Bytes> {}));
    EXPECT_EQ (pedal.advance (1), (std::vector<Bytes> { status (0) })) << "then the next, one reply delay later";
}

// A lost request differs from a silenced one: the region keeps its old bytes. It is missing from
// receivedMessages, which holds only versionUp, but history still lists it, marked as lost.
TEST (PedalFaults, a_lost_request_has_no_effect_no_answer_and_no_place_in_the_capture)
{
    PedalBehaviour behaviour;
    behaviour.faults = { FaultRule { RequestKind::erase, 1, 1, FaultRule::Action::lost } };
    Pedal pedal (behaviour);
    pedal.send (versionUp());
    EXPECT_TRUE (pedal.send (eraseMainExample).empty());
    EXPECT_TRUE (pedal.advance (100000).empty());
    EXPECT_NE (range (pedal.sim.flash(), 0x23000, 4), Bytes (4, 0xFF));
    EXPECT_EQ (pedal.sim.receivedMessages().size(), 1u);
    const auto history = pedal.sim.history();
    ASSERT_EQ (history.size(), 2u);
    EXPECT_TRUE (history[1].lost);
    EXPECT_FALSE (history[1].answered);
    // The rule covers only erase 1. This one passes because the lost erase was counted.
    EXPECT_EQ (pedal.send (eraseMainExample), (std::vector<Bytes> { status (0) })) << "the next erase is counted as the second";
}

// The stall runs from 0 to 500 ms and the reply delay adds 10, so versionUp's answer is due at
// 510. The erase sent at 100 would be due at 110 but is held to the same 510. Both come out in one
// advance, where busy would space them 10 ms apart.
TEST (PedalFaults, a_stalled_input_delivers_the_answers_due_meanwhile_together)
{
    PedalBehaviour behaviour;
    behaviour.replyDelayMs = 10;
    behaviour.faults = { FaultRule { RequestKind::versionUp, 1, 1, FaultRule::Action::stall, 500 } };
    Pedal pedal (behaviour);
    pedal.send (versionUp());
    pedal.advance (100);
    pedal.send (eraseMainExample);
    // 100 + 409 = 509, the last moment with nothing to deliver.
    EXPECT_TRUE (pedal.advance (409).empty());
    EXPECT_EQ (pedal.advance (1), (std::vector<Bytes> { status (0), status (0) }));
    EXPECT_EQ (pedal.sim.history()[0].answerDue, 510);
    EXPECT_EQ (pedal.sim.history()[1].answerDue, 510);
}

// The first send matches both rules and the earlier one in the list wins, so it is late, not
// silent. The second send is outside the late rule's single send and is dropped, which leaves one
// answer in all. Swapping the rules would silence both sends.
TEST (PedalFaults, the_first_rule_that_matches_decides)
{
    PedalBehaviour behaviour;
    behaviour.faults = { FaultRule { RequestKind::codePacket, 1, 1, late, 1500 }, FaultRule { RequestKind::codePacket, 1, 2, silent } };
    Pedal pedal (behaviour);
    pedal.prepare ({ mainCode });
    EXPECT_TRUE (pedal.send (packetA).empty());
    pedal.advance (1000);
    EXPECT_TRUE (pedal.send (packetA).empty()) << "the second send falls to the silence rule";
    EXPECT_EQ (pedal.advance (500), (std::vector<Bytes> { status (0) }));
    EXPECT_TRUE (pedal.advance (100000).empty());
}

struct InjectedStatusCase
{
    const char* name;
    bool versionUpMode;
    FaultRule rule;
    std::vector<Bytes> before;
    Bytes request;
    // Kept as whole bytes, not as a status number, so a case can also expect a reply whose status
    // byte is not 7-bit, such as 0xFF.
    Bytes expected;
    std::vector<Bytes> after; // sent next, with the statuses they must get
    std::vector<int> afterStatuses;
};

void PrintTo (const InjectedStatusCase& c, std::ostream* os) { *os << c.name; }

struct InjectedStatus : public ::testing::TestWithParam<InjectedStatusCase>
{
};

// The request must get exactly the injected answer. The messages in after then show the state the
// pedal is really in, since the injected reply alone says nothing about it.
TEST_P (InjectedStatus, replaces_the_answer_and_a_refusal_changes_nothing)
{
    const auto& c = GetParam();
    PedalBehaviour behaviour;
    behaviour.versionUpMode = c.versionUpMode;
    behaviour.faults = { c.rule };
    Pedal pedal (behaviour);
    for (const auto& m : c.before)
        pedal.send (m);
    // A copy taken after the setup messages, so only what the request itself does can make a
    // difference.
    const auto flashBefore = pedal.sim.flash();
    EXPECT_EQ (pedal.send (c.request), (std::vector<Bytes> { c.expected }));
    // Byte 5 is the status. With 0 the request may have been carried out, so the flash is compared
    // only for a refusal.
    if (c.expected[5] != 0)
    {
        EXPECT_TRUE (pedal.sim.flash() == flashBefore);
    }
    // Stops the test here if the lists differ in length, as the loop indexes both with the same i.
    ASSERT_EQ (c.after.size(), c.afterStatuses.size());
    for (size_t i = 0; i < c.after.size(); ++i)
        EXPECT_EQ (pedal.send (c.after[i]), (std::vector<Bytes> { status (c.afterStatuses[i]) })) << i;
}

// Two cases show the split between reply and state. An injected 7 stops the erase, so the packet
// after it gets 27. An injected 0 on a pedal with versionUpMode false hides the refusal but does
// not change the mode, so the next erase still gets 11. Rules covering one request leave later
// ones alone: the packet refused with 255 gets 0 when sent again.
INSTANTIATE_TEST_SUITE_P (
    Pedal, InjectedStatus,
    ::testing::Values (
        InjectedStatusCase { "identity_gets_a_status_reply", true, FaultRule { RequestKind::identity, 1, 1, answer, 0, 5 }, {},
                             identityRequest(), status (5), {}, {} },
        InjectedStatusCase { "refused_erase_leaves_the_region", true, FaultRule { RequestKind::erase, 1, 1, answer, 0, 7 }, { versionUp() },
                             eraseMainExample, status (7), { packetExample }, { 27 } },
        InjectedStatusCase { "status_255_to_a_packet", true, FaultRule { RequestKind::codePacket, 1, 1, answer, 0, 255 }, upAndMain,
                             packetExample, { 0xF0, 0x52, 0x00, 0x65, 0x00, 0xFF, 0xF7 }, { packetExample }, { 0 } },
        InjectedStatusCase { "refused_version_up_leaves_the_pedal_outside_its_mode", true, FaultRule { RequestKind::versionUp, 1, 1, answer, 0, 11 },
                             {}, versionUp(), status (11), { eraseRegion (mainCode) }, { 11 } },
        InjectedStatusCase { "status_0_cannot_make_a_normal_mode_pedal_take_firmware", false,
                             FaultRule { RequestKind::versionUp, 1, 1, answer }, {}, versionUp(), status (0),
                             { eraseRegion (mainCode) }, { 11 } },
        InjectedStatusCase { "every_erase_with_a_star", true, FaultRule { RequestKind::erase, 1, 0, answer, 0, 9 }, { versionUp() },
                             eraseRegion (mainCode), status (9), { eraseRegion (boot), eraseRegion (preset) }, { 9, 9 } },
        InjectedStatusCase { "processed_status_11", true, FaultRule { RequestKind::processed, 1, 1, answer, 0, 11 }, { versionUp() },
                             processed(), status (11), {}, {} }),
    [] (const auto& row) { return std::string (row.param.name); });
} // namespace
