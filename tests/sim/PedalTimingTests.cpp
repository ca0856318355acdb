// When the simulated pedal answers: its reply delay, a slow link, an echo, stray messages
// and a sender that answers from inside a send.

#include "tests/sim/PedalTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace simtest;
using pedalsim::FaultRule;
using pedalsim::PedalBehaviour;
using pedalsim::RequestKind;

// The delay is checked at its exact edge: 19 ms on the simulated clock bring nothing and one more
// millisecond brings the reply. The send itself returns an empty list because Pedal::send collects
// only what came back before it returned.
TEST (PedalTiming, every_answer_waits_for_the_reply_delay)
{
    PedalBehaviour behaviour;
    behaviour.replyDelayMs = 20;
    Pedal pedal (behaviour);
    EXPECT_TRUE (pedal.send (identityRequest()).empty());
    EXPECT_TRUE (pedal.advance (19).empty());
    EXPECT_EQ (pedal.advance (1), (std::vector<Bytes> { identityReply65 }));
}

TEST (PedalTiming, a_slow_link_delays_each_answer_by_the_transfer_time_of_its_request)
{
    PedalBehaviour behaviour;
    behaviour.linkBytesPerSecond = 3125; // 31250 baud, ten bits a byte
    // Only the code packet is made late, by 100 ms; the version-up and the erase before it are
    // delayed by the link alone.
    behaviour.faults = { FaultRule { RequestKind::codePacket, 1, 1, late, 100 } };
    Pedal pedal (behaviour);
    pedal.send (versionUp());
    // Ten milliseconds cover the transfer of either short request, so its answer is out before the
    // next one is sent: 6 bytes take 1.92 ms at 3125 bytes a second, and the 16 of the erase take
    // 5.12 ms.
    pedal.advance (10);
    pedal.send (eraseRegion (mainCode));
    pedal.advance (10);

    // 4700 bytes take 1504 ms at that speed, and the injected lateness comes on top.
    ASSERT_EQ (packetA.size(), 4700u);
    EXPECT_TRUE (pedal.send (packetA).empty());
    EXPECT_EQ (pedal.sim.millisecondsToNextAnswer(), 1604);
    EXPECT_TRUE (pedal.advance (1603).empty());
    EXPECT_EQ (pedal.advance (1), (std::vector<Bytes> { status (0) }));
}

TEST (PedalLoop, echoes_every_message_before_answering_it)
{
    PedalBehaviour behaviour;
    behaviour.echoRequests = true;
    Pedal pedal (behaviour);
    EXPECT_EQ (pedal.send (versionUp()), (std::vector<Bytes> { versionUp(), status (0) }));
    // A note-on is no request, so its echo comes back with no answer after it.
    EXPECT_EQ (pedal.send ({ 0x90, 0x40, 0x7F }), (std::vector<Bytes> { { 0x90, 0x40, 0x7F } }));
    EXPECT_EQ (pedal.send (identityRequest()), (std::vector<Bytes> { identityRequest(), identityReply65 }));
}

TEST (PedalNoise, precedes_every_reply_with_stray_and_malformed_messages)
{
    PedalBehaviour behaviour;
    behaviour.noiseBetweenReplies = true;
    behaviour.replyDelayMs = 5;
    Pedal pedal (behaviour);
    const std::vector<Bytes> noise {
        { 0x90, 0x40, 0x7F },
        { 0xF0, 0xF7 },
        { 0xF0, 0x52, 0xF7 },
        { 0xF0, 0x52, 0x00, 0x65, 0x00 },
        { 0xF0, 0x7D, 0x00, 0x65, 0x00, 0x00, 0xF7 },
        { 0xF0, 0x52, 0x00, 0x62, 0x00, 0x00, 0xF7 },
        { 0xF0, 0x52, 0x00, 0x65, 0x01, 0x00, 0xF7 },
        { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 },
        { 0xF8 },
    };
    EXPECT_TRUE (pedal.send (versionUp()).empty()) << "the noise keeps to its reply's time";
    auto expected = noise;
    expected.push_back (status (0));
    EXPECT_EQ (pedal.advance (5), expected);

    pedal.send (identityRequest());
    // Only the last entry changes, so the same noise in the same order has to come before the
    // second reply too.
    expected.back() = identityReply65;
    EXPECT_EQ (pedal.advance (5), expected);
}

TEST (PedalLoop, a_sender_may_hand_the_pedal_its_next_request_from_inside_a_send)
{
    pedalsim::PedalSimulator pedal;
    std::vector<Bytes> answers;
    pedal.setSender ([&] (const std::uint8_t* m, int n)
                     {
                         answers.emplace_back (m, m + n);
                         // The sender is called again for the answer to the nested request.
                         // Without this check each answer would set off another version-up, and
                         // the calls would nest without end.
                         if (answers.size() == 1)
                         {
                             const auto next = versionUp();
                             pedal.receive (next.data(), static_cast<int> (next.size()));
                         }
                     });
    const auto first = identityRequest();
    pedal.receive (first.data(), static_cast<int> (first.size()));
    EXPECT_EQ (answers, (std::vector<Bytes> { identityReply65, status (0) }));
}
} // namespace
