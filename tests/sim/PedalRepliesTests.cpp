// The simulated pedal's answers to each request, to the byte.

#include "tests/sim/PedalTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace simtest;
using pedalsim::PedalBehaviour;

struct ReplyCase
{
    const char* name;
    std::uint8_t model;
    bool versionUpMode;
    std::vector<Bytes> before;
    Bytes request;
    std::vector<Bytes> expected;
};

void PrintTo (const ReplyCase& c, std::ostream* os) { *os << c.name; }

struct Replies : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P (Replies, are_exactly_the_bytes_of_the_protocol)
{
    const auto& c = GetParam();
    PedalBehaviour behaviour;
    behaviour.modelCode = c.model;
    behaviour.versionUpMode = c.versionUpMode;
    Pedal pedal (behaviour);
    for (const auto& m : c.before)
        pedal.send (m);
    EXPECT_EQ (pedal.send (c.request), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Pedal, Replies,
    ::testing::Values (
        ReplyCase { "identity", 0x65, true, {}, { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }, { identityReply65 } },
        ReplyCase { "identity_to_all_call", 0x65, true, {}, { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }, { identityReply65 } },
        ReplyCase { "identity_in_normal_mode", 0x65, false, {}, identityRequest(), { identityReply65 } },
        ReplyCase { "identity_of_model_62", 0x62, true, {}, identityRequest(),
                    { { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x62, 0x00, 0x00, 0x00, 0x31, 0x2E, 0x32, 0x31, 0xF7 } } },
        ReplyCase { "identity_of_a_foreign_model", 0x10, true, {}, identityRequest(),
                    { { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x10, 0x00, 0x00, 0x00, 0x31, 0x2E, 0x32, 0x31, 0xF7 } } },
        ReplyCase { "version_up", 0x65, true, {}, { 0xF0, 0x52, 0x00, 0x65, 0x01, 0xF7 }, { { 0xF0, 0x52, 0x00, 0x65, 0x00, 0x00, 0xF7 } } },
        ReplyCase { "version_up_of_model_62", 0x62, true, {}, { 0xF0, 0x52, 0x00, 0x62, 0x01, 0xF7 },
                    { { 0xF0, 0x52, 0x00, 0x62, 0x00, 0x00, 0xF7 } } },
        ReplyCase { "version_up_in_normal_mode", 0x65, false, {}, { 0xF0, 0x52, 0x00, 0x65, 0x01, 0xF7 },
                    { { 0xF0, 0x52, 0x00, 0x65, 0x00, 0x0B, 0xF7 } } },
        ReplyCase { "erase_of_main", 0x65, true, { versionUp() }, eraseMainExample, { { 0xF0, 0x52, 0x00, 0x65, 0x00, 0x00, 0xF7 } } },
        ReplyCase { "code_packet", 0x65, true, { versionUp(), eraseMainExample }, packetExample,
                    { { 0xF0, 0x52, 0x00, 0x65, 0x00, 0x00, 0xF7 } } },
        ReplyCase { "empty_code_packet", 0x65, true, { versionUp(), eraseMainExample }, emptyPacketAtMain,
                    { { 0xF0, 0x52, 0x00, 0x65, 0x00, 0x00, 0xF7 } } },
        ReplyCase { "processed_notice", 0x65, true, { versionUp() }, { 0xF0, 0x52, 0x00, 0x65, 0x04, 0xF7 },
                    { { 0xF0, 0x52, 0x00, 0x65, 0x00, 0x00, 0xF7 } } },
        ReplyCase { "no_answer_to_an_identity_request_for_another_device", 0x65, true, {}, identityRequest (0x10), {} },
        ReplyCase { "no_answer_to_a_status_reply", 0x65, true, {}, status (0), {} },
        ReplyCase { "no_answer_to_a_channel_message", 0x65, true, {}, { 0x90, 0x40, 0x7F }, {} },
        ReplyCase { "no_answer_to_another_makers_sysex", 0x65, true, {}, { 0xF0, 0x7D, 0x00, 0x65, 0x01, 0xF7 }, {} },
        ReplyCase { "no_answer_to_an_identity_reply", 0x65, true, {}, identityReply65, {} },
        ReplyCase { "no_answer_to_nothing", 0x65, true, {}, {}, {} }),
    [] (const auto& row) { return std::string (row.param.name); });
} // namespace
