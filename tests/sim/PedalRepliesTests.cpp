// The simulated pedal, driven by hand-written messages: its replies to the byte, its flash,
// every refusal and every injected fault.

#include "tests/sim/PedalTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
using namespace simtest;
using pedalsim::FaultRule;
using pedalsim::PedalBehaviour;
using pedalsim::RequestKind;

const Bytes identityReply65 { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x65, 0x00, 0x00, 0x00, 0x31, 0x2E, 0x32, 0x31, 0xF7 };

// The erase and the packet of the protocol's own examples: the Main region, and 81 02 FF at
// its start (CRC 0xFF7DDA55).
const Bytes eraseMainExample { 0xF0, 0x52, 0x00, 0x65, 0x0A, 0x00, 0x60, 0x08, 0x00, 0x00, 0x00, 0x20, 0x20, 0x00, 0x00, 0xF7 };
const Bytes packetExample { 0xF0, 0x52, 0x00, 0x65, 0x02, 0x00, 0x60, 0x08, 0x00, 0x00, 0x03, 0x00,
                            0x50, 0x01, 0x02, 0x7F, 0x55, 0x34, 0x77, 0x7B, 0x0F, 0xF7 };
const Bytes emptyPacketAtMain { 0xF0, 0x52, 0x00, 0x65, 0x02, 0x00, 0x60, 0x08, 0x00, 0x00,
                                0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x0F, 0xF7 };


constexpr auto silent = FaultRule::Action::silent;
constexpr auto late = FaultRule::Action::late;
constexpr auto answer = FaultRule::Action::status;

// ---------------------------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------------------------

TEST (PedalFlash, starts_with_old_content_that_is_the_same_every_time_and_not_erased)
{
    Pedal pedal;
    const auto flash = pedal.sim.flash();
    ASSERT_EQ (flash.size(), 0x400000u);
    EXPECT_EQ (flash, pedalsim::PedalSimulator::initialFlashContent());
    EXPECT_EQ (flash, Pedal().sim.flash());
    for (const auto& region : flashMap)
        EXPECT_NE (range (flash, region.address, region.size), Bytes (region.size, 0xFF)) << region.name;
}

TEST (PedalFlash, an_erase_clears_exactly_its_region_and_a_packet_lands_at_its_address)
{
    Pedal pedal;
    const auto before = pedal.sim.flash();
    pedal.send (versionUp());
    pedal.send (eraseMainExample);
    pedal.send (packetExample);

    const auto flash = pedal.sim.flash();
    const auto& main = flashMap[mainCode];
    EXPECT_EQ (range (flash, main.address, 3), (Bytes { 0x81, 0x02, 0xFF }));
    EXPECT_EQ (range (flash, main.address + 3, main.size - 3), Bytes (main.size - 3, 0xFF));
    EXPECT_EQ (range (flash, 0, main.address), range (before, 0, main.address));
    const auto afterMain = main.address + main.size;
    EXPECT_EQ (range (flash, afterMain, 0x400000 - afterMain), range (before, afterMain, 0x400000 - afterMain));
}

TEST (PedalFlash, a_whole_update_leaves_each_image_at_its_region_and_the_gap_untouched)
{
    Pedal pedal;
    const auto before = pedal.sim.flash();
    pedal.send (identityRequest());
    pedal.send (versionUp());
    // Lengths: a few full packets with a short last one, one byte, a region's full size.
    const std::pair<int, size_t> images[] = { { mainCode, 3 * 4096 + 100 }, { boot, 1 }, { fileSystem, 4096 * 2 },
                                              { mainInfo, 4096 }, { preset, 0x4000 } };
    std::vector<Bytes> answers;
    for (const auto& [index, length] : images)
    {
        const auto& region = flashMap[index];
        const auto image = pattern (length, static_cast<std::uint32_t> (index));
        for (const auto& a : pedal.send (eraseRegion (index)))
            answers.push_back (a);
        for (size_t offset = 0; offset < length; offset += 4096)
        {
            const Bytes chunk (image.begin() + (long) offset, image.begin() + (long) std::min (length, offset + 4096));
            for (const auto& a : pedal.send (codePacket (region.address + (std::uint32_t) offset, chunk)))
                answers.push_back (a);
        }
    }
    for (const auto& a : pedal.send (processed()))
        answers.push_back (a);
    for (const auto& a : answers)
        EXPECT_EQ (a, status (0));
    EXPECT_TRUE (pedal.sim.processedAnswered());

    const auto flash = pedal.sim.flash();
    for (const auto& [index, length] : images)
    {
        const auto& region = flashMap[index];
        const auto n = static_cast<std::uint32_t> (length);
        EXPECT_EQ (range (flash, region.address, n), pattern (length, static_cast<std::uint32_t> (index))) << region.name;
        EXPECT_EQ (range (flash, region.address + n, region.size - n), Bytes (region.size - n, 0xFF)) << region.name;
    }
    const auto gap = flashMap[fileSystem].address + flashMap[fileSystem].size;
    EXPECT_EQ (range (flash, gap, flashMap[preset].address - gap), range (before, gap, flashMap[preset].address - gap));
}

TEST (PedalFlash, a_repeated_packet_is_accepted_again_and_stores_the_same_bytes)
{
    Pedal pedal;
    pedal.prepare ({ fileSystem });
    const auto data = pattern (4096, 9);
    const auto packet = codePacket (flashMap[fileSystem].address + 0x1000, data);
    EXPECT_EQ (pedal.send (packet), (std::vector<Bytes> { status (0) }));
    EXPECT_EQ (pedal.send (packet), (std::vector<Bytes> { status (0) }));
    EXPECT_EQ (range (pedal.sim.flash(), flashMap[fileSystem].address + 0x1000, 4096), data);
}

TEST (PedalFlash, takes_a_packet_of_the_longest_length_the_field_can_carry)
{
    Pedal pedal;
    pedal.prepare ({ fileSystem });
    const auto data = pattern (16383, 3);
    const auto packet = codePacket (flashMap[fileSystem].address, data);
    ASSERT_EQ (packet.size(), 18u + 16383u + 2341u);
    EXPECT_EQ (pedal.send (packet), (std::vector<Bytes> { status (0) }));
    EXPECT_EQ (range (pedal.sim.flash(), flashMap[fileSystem].address, 16383), data);
}

TEST (PedalFlash, is_written_to_a_file_of_four_mebibytes)
{
    Pedal pedal;
    pedal.send (versionUp());
    pedal.send (eraseMainExample);
    pedal.send (packetExample);
    const std::string path = ::testing::TempDir() + "pedal_flash.bin";
    ASSERT_TRUE (pedal.sim.writeFlash (path));
    std::ifstream in (path, std::ios::binary);
    const Bytes written ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    EXPECT_EQ (written, pedal.sim.flash());
    std::remove (path.c_str());
}

// ---------------------------------------------------------------------------------------------

struct RefusalCase
{
    const char* name;
    bool versionUpMode;
    std::vector<Bytes> before;
    Bytes request;
    int status;
};

void PrintTo (const RefusalCase& c, std::ostream* os) { *os << c.name; }

struct Refusals : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P (Refusals, answer_their_status_and_change_no_flash)
{
    const auto& c = GetParam();
    PedalBehaviour behaviour;
    behaviour.versionUpMode = c.versionUpMode;
    Pedal pedal (behaviour);
    for (const auto& m : c.before)
        pedal.send (m);
    const auto before = pedal.sim.flash();

    EXPECT_EQ (pedal.send (c.request), (std::vector<Bytes> { status (c.status) }));
    EXPECT_TRUE (pedal.sim.flash() == before) << "the flash changed";
}

Bytes withByte (Bytes message, size_t index, std::uint8_t value)
{
    message[index] = value;
    return message;
}

Bytes without (Bytes message, size_t index)
{
    message.erase (message.begin() + (long) index);
    return message;
}

const auto upAndMain = std::vector<Bytes> { versionUp(), eraseRegion (mainCode) };

INSTANTIATE_TEST_SUITE_P (
    Pedal, Refusals,
    ::testing::Values (
        // Not in version-up mode.
        RefusalCase { "erase_before_the_version_up", true, { identityRequest() }, eraseRegion (mainCode), 11 },
        RefusalCase { "packet_before_the_version_up", true, {}, packetExample, 11 },
        RefusalCase { "processed_before_the_version_up", true, {}, processed(), 11 },
        RefusalCase { "version_up_in_normal_mode", false, {}, versionUp(), 11 },
        RefusalCase { "erase_after_a_refused_version_up", false, { versionUp() }, eraseRegion (mainCode), 11 },
        RefusalCase { "erase_after_the_processed_notice", true, { versionUp(), processed() }, eraseRegion (mainCode), 11 },
        // Framing and header.
        RefusalCase { "version_up_with_an_extra_byte", true, {}, { 0xF0, 0x52, 0x00, 0x65, 0x01, 0x00, 0xF7 }, 20 },
        RefusalCase { "version_up_without_its_f7", true, {}, { 0xF0, 0x52, 0x00, 0x65, 0x01 }, 20 },
        RefusalCase { "message_cut_after_its_function", true, {}, { 0xF0, 0x52, 0x00, 0x65, 0x01, 0x00 }, 20 },
        RefusalCase { "manufacturer_byte_alone", true, {}, { 0xF0, 0x52 }, 20 },
        RefusalCase { "nothing_but_the_header", true, {}, { 0xF0, 0x52, 0x00, 0x65, 0xF7 }, 20 },
        RefusalCase { "a_body_byte_above_7f", true, { versionUp() }, withByte (eraseRegion (mainCode), 6, 0xE0), 20 },
        RefusalCase { "second_header_byte_not_zero", true, {}, { 0xF0, 0x52, 0x01, 0x65, 0x01, 0xF7 }, 20 },
        RefusalCase { "wrong_model_code", true, {}, versionUp (0x62), 21 },
        RefusalCase { "erase_with_the_wrong_model_code", true, { versionUp() }, erase (0x23000, 0x81000, 0x62), 21 },
        RefusalCase { "unknown_function_code", true, { versionUp() }, { 0xF0, 0x52, 0x00, 0x65, 0x03, 0xF7 }, 22 },
        // Erases.
        RefusalCase { "erase_one_septet_short", true, { versionUp() }, without (eraseRegion (mainCode), 14), 20 },
        RefusalCase { "erase_size_fifth_septet_above_0f", true, { versionUp() }, withByte (eraseMainExample, 14, 0x10), 20 },
        RefusalCase { "erase_of_half_a_region", true, { versionUp() }, erase (0x23000, 0x40000), 23 },
        RefusalCase { "erase_of_two_regions", true, { versionUp() }, erase (0x0, 0x23000 + 0x81000), 23 },
        RefusalCase { "erase_at_a_region_with_another_size", true, { versionUp() }, erase (0xA4000, 0x2000), 23 },
        RefusalCase { "erase_of_size_zero", true, { versionUp() }, erase (0x23000, 0), 23 },
        RefusalCase { "erase_inside_a_region", true, { versionUp() }, erase (0x24000, 0x1000), 23 },
        RefusalCase { "erase_of_the_gap_before_preset", true, { versionUp() }, erase (0x3BA000, 0x42000), 23 },
        RefusalCase { "erase_of_the_whole_flash", true, { versionUp() }, erase (0x0, 0x400000), 23 },
        // Code packets: form, length, CRC.
        RefusalCase { "packet_missing_a_crc_septet", true, upAndMain, without (emptyPacketAtMain, 16), 20 },
        RefusalCase { "packet_crc_fifth_septet_above_0f", true, upAndMain, withByte (packetExample, 20, 0x1F), 20 },
        RefusalCase { "packet_address_fifth_septet_above_0f", true, upAndMain, withByte (packetExample, 9, 0x10), 20 },
        RefusalCase { "packet_whose_length_field_is_longer_than_its_data", true, upAndMain, withByte (packetExample, 10, 0x04), 24 },
        RefusalCase { "packet_whose_length_field_is_shorter_than_its_data", true, upAndMain, withByte (packetExample, 10, 0x02), 24 },
        RefusalCase { "packet_with_header_bits_for_bytes_it_lacks", true, upAndMain, withByte (packetExample, 12, 0x51), 24 },
        RefusalCase { "packet_with_a_wrong_crc", true, upAndMain, withByte (packetExample, 16, 0x56), 25 },
        RefusalCase { "packet_with_a_changed_data_byte", true, upAndMain, withByte (packetExample, 14, 0x03), 25 },
        // Code packets: where they go.
        RefusalCase { "packet_reaching_past_the_flash", true, { versionUp(), eraseRegion (preset) },
                      codePacket (0x3FFFFE, { 1, 2, 3 }), 26 },
        RefusalCase { "empty_packet_at_the_end_of_the_flash", true, { versionUp(), eraseRegion (preset) },
                      codePacket (0x400000, {}), 26 },
        RefusalCase { "packet_whose_end_wraps_around_32_bits", true, { versionUp(), eraseRegion (boot) },
                      codePacket (0xFFFFFFF0u, pattern (32, 1)), 26 },
        RefusalCase { "packet_into_a_region_not_erased", true, upAndMain, codePacket (0x0, { 1, 2, 3 }), 27 },
        RefusalCase { "packet_into_a_region_erased_before_the_version_up", true, { versionUp(), eraseRegion (boot), versionUp() },
                      codePacket (0x0, { 1, 2, 3 }), 27 },
        RefusalCase { "packet_into_the_gap", true, { versionUp(), eraseRegion (fileSystem), eraseRegion (preset) },
                      codePacket (0x3BA000, { 1 }), 27 },
        RefusalCase { "packet_across_the_end_of_its_region", true, { versionUp(), eraseRegion (mainInfo), eraseRegion (fileSystem) },
                      codePacket (0xA5000 - 2, { 1, 2, 3, 4 }), 27 },
        RefusalCase { "packet_changing_bytes_already_written", true,
                      { versionUp(), eraseRegion (mainCode), packetExample }, codePacket (0x23000, { 0x81, 0x03, 0xFF }), 28 },
        RefusalCase { "packet_overlapping_the_one_before_with_other_bytes", true,
                      { versionUp(), eraseRegion (mainCode), codePacket (0x23000, pattern (4096, 1)) },
                      codePacket (0x23800, pattern (4096, 2)), 28 }),
    [] (const auto& row) { return std::string (row.param.name); });

// Each refusal names its own fault, and travels as a septet.
constexpr bool refusalsAreDistinctSeptets()
{
    constexpr int refusals[] = { pedalsim::statusNotInVersionUpMode, pedalsim::statusMalformed, pedalsim::statusWrongModelCode,
                                 pedalsim::statusUnknownFunction,    pedalsim::statusNotOneRegion, pedalsim::statusPackedLengthMismatch,
                                 pedalsim::statusCrcMismatch,        pedalsim::statusOutsideFlash, pedalsim::statusNotErased,
                                 pedalsim::statusWouldChangeWritten };
    for (std::size_t i = 0; i < std::size (refusals); ++i)
    {
        if (refusals[i] <= 0 || refusals[i] >= 0x80)
            return false;
        for (std::size_t j = i + 1; j < std::size (refusals); ++j)
            if (refusals[i] == refusals[j])
                return false;
    }
    return true;
}
static_assert (refusalsAreDistinctSeptets());

// ---------------------------------------------------------------------------------------------
// Faults.

struct SilenceCase
{
    const char* name;
    FaultRule rule;
    std::vector<std::pair<Bytes, bool>> exchanges; // message, whether it is answered
};

void PrintTo (const SilenceCase& c, std::ostream* os) { *os << c.name; }

struct Silence : public ::testing::TestWithParam<SilenceCase>
{
};

TEST_P (Silence, drops_exactly_the_answers_it_names)
{
    const auto& c = GetParam();
    PedalBehaviour behaviour;
    behaviour.faults = { c.rule };
    Pedal pedal (behaviour);
    if (c.rule.kind == RequestKind::codePacket)
        pedal.prepare ({ mainCode, fileSystem });
    else if (c.rule.kind == RequestKind::erase)
        pedal.send (versionUp());

    int i = 0;
    for (const auto& [message, answered] : c.exchanges)
        EXPECT_EQ (pedal.send (message).size(), answered ? 1u : 0u) << "exchange " << i++;
}

const Bytes packetA = codePacket (0x23000, pattern (4096, 1));
const Bytes packetB = codePacket (0x24000, pattern (4096, 2));
const Bytes packetC = codePacket (0x25000, pattern (100, 3));
const Bytes packetAtFs = codePacket (0xA5000, pattern (10, 4));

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
    EXPECT_EQ (pedal.sim.millisecondsToNextAnswer(), -1);
}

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

TEST (PedalFaults, a_busy_request_holds_up_every_answer_behind_it_in_order)
{
    PedalBehaviour behaviour;
    behaviour.replyDelayMs = 10;
    behaviour.faults = { FaultRule { RequestKind::codePacket, 1, 1, FaultRule::Action::busy, 3000 } };
    Pedal pedal (behaviour);
    pedal.prepare ({ mainCode });
    pedal.advance (100);
    EXPECT_TRUE (pedal.send (packetA).empty());
    pedal.advance (1000);
    EXPECT_TRUE (pedal.send (packetA).empty()) << "the resend waits behind the busy first send";
    EXPECT_EQ (pedal.advance (2009), (std::vector<Bytes> {}));
    EXPECT_EQ (pedal.advance (1), (std::vector<Bytes> { status (0) }));
    EXPECT_EQ (pedal.advance (9), (std::vector<Bytes> {}));
    EXPECT_EQ (pedal.advance (1), (std::vector<Bytes> { status (0) })) << "then the next, one reply delay later";
}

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
    EXPECT_EQ (pedal.send (eraseMainExample), (std::vector<Bytes> { status (0) })) << "the next erase is counted as the second";
}

TEST (PedalFaults, a_stalled_input_delivers_the_answers_due_meanwhile_together)
{
    PedalBehaviour behaviour;
    behaviour.replyDelayMs = 10;
    behaviour.faults = { FaultRule { RequestKind::versionUp, 1, 1, FaultRule::Action::stall, 500 } };
    Pedal pedal (behaviour);
    pedal.send (versionUp());
    pedal.advance (100);
    pedal.send (eraseMainExample);
    EXPECT_TRUE (pedal.advance (409).empty());
    EXPECT_EQ (pedal.advance (1), (std::vector<Bytes> { status (0), status (0) }));
    EXPECT_EQ (pedal.sim.history()[0].answerDue, 510);
    EXPECT_EQ (pedal.sim.history()[1].answerDue, 510);
}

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
    Bytes expected;
    std::vector<Bytes> after; // sent next, with the statuses they must get
    std::vector<int> afterStatuses;
};

void PrintTo (const InjectedStatusCase& c, std::ostream* os) { *os << c.name; }

struct InjectedStatus : public ::testing::TestWithParam<InjectedStatusCase>
{
};

TEST_P (InjectedStatus, replaces_the_answer_and_a_refusal_changes_nothing)
{
    const auto& c = GetParam();
    PedalBehaviour behaviour;
    behaviour.versionUpMode = c.versionUpMode;
    behaviour.faults = { c.rule };
    Pedal pedal (behaviour);
    for (const auto& m : c.before)
        pedal.send (m);
    const auto flashBefore = pedal.sim.flash();
    EXPECT_EQ (pedal.send (c.request), (std::vector<Bytes> { c.expected }));
    if (c.expected[5] != 0)
    {
        EXPECT_TRUE (pedal.sim.flash() == flashBefore);
    }
    ASSERT_EQ (c.after.size(), c.afterStatuses.size());
    for (size_t i = 0; i < c.after.size(); ++i)
        EXPECT_EQ (pedal.send (c.after[i]), (std::vector<Bytes> { status (c.afterStatuses[i]) })) << i;
}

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
    behaviour.faults = { FaultRule { RequestKind::codePacket, 1, 1, late, 100 } };
    Pedal pedal (behaviour);
    pedal.send (versionUp());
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
    expected.back() = identityReply65;
    EXPECT_EQ (pedal.advance (5), expected);
}

// ---------------------------------------------------------------------------------------------

TEST (PedalRecord, counts_requests_by_kind_and_keeps_every_message_in_order)
{
    Pedal pedal;
    const std::vector<Bytes> sent { identityRequest(), { 0x90, 0x40, 0x7F }, versionUp(), { 0xF0, 0x52, 0x00 },
                                    eraseMainExample, packetExample, packetExample, processed() };
    for (const auto& m : sent)
        pedal.send (m);
    EXPECT_EQ (pedal.sim.receivedMessages(), sent);
    EXPECT_EQ (pedal.sim.requestCount (RequestKind::identity), 1);
    EXPECT_EQ (pedal.sim.requestCount (RequestKind::versionUp), 1);
    EXPECT_EQ (pedal.sim.requestCount (RequestKind::erase), 1);
    EXPECT_EQ (pedal.sim.requestCount (RequestKind::codePacket), 2);
    EXPECT_EQ (pedal.sim.requestCount (RequestKind::processed), 1);
    EXPECT_EQ (pedal.sim.requestCount (RequestKind::unknown), 2);
}

TEST (PedalRecord, the_capture_is_every_complete_sysex_message_concatenated_in_arrival_order)
{
    Pedal pedal;
    for (const auto& m : std::vector<Bytes> { identityRequest(), { 0x90, 0x40, 0x7F }, versionUp(), { 0xF0, 0x52, 0x00 },
                                              eraseMainExample, packetExample, { 0xF8 } })
        pedal.send (m);

    const std::string path = ::testing::TempDir() + "pedal_capture.syx";
    ASSERT_TRUE (pedal.sim.writeCapture (path));
    std::ifstream in (path, std::ios::binary);
    const Bytes written ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    EXPECT_EQ (written, concat ({ identityRequest(), versionUp(), eraseMainExample, packetExample }));
    std::remove (path.c_str());
}

TEST (PedalRecord, a_capture_to_an_unwritable_place_reports_failure)
{
    Pedal pedal;
    EXPECT_FALSE (pedal.sim.writeCapture ("/nonexistent-directory/capture.syx"));
    EXPECT_FALSE (pedal.sim.writeFlash ("/nonexistent-directory/flash.bin"));
}

TEST (PedalLoop, a_sender_may_hand_the_pedal_its_next_request_from_inside_a_send)
{
    pedalsim::PedalSimulator pedal;
    std::vector<Bytes> answers;
    pedal.setSender ([&] (const std::uint8_t* m, int n)
                     {
                         answers.emplace_back (m, m + n);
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

TEST (PedalRecord, tells_when_the_processed_notice_has_been_answered)
{
    PedalBehaviour behaviour;
    behaviour.faults = { FaultRule { RequestKind::processed, 1, 1, late, 10 } };
    Pedal pedal (behaviour);
    pedal.send (versionUp());
    EXPECT_FALSE (pedal.sim.processedAnswered());
    pedal.send (processed());
    EXPECT_FALSE (pedal.sim.processedAnswered());
    pedal.advance (10);
    EXPECT_TRUE (pedal.sim.processedAnswered());
}

TEST (PedalEventLog, says_what_became_of_each_request)
{
    PedalBehaviour behaviour;
    behaviour.faults = { FaultRule { RequestKind::codePacket, 1, 1, silent } };
    Pedal pedal (behaviour);
    std::vector<std::string> lines;
    pedal.sim.setEventLog ([&lines] (const std::string& line) { lines.push_back (line); });
    pedal.send (identityRequest());
    pedal.send (versionUp());
    pedal.send (eraseMainExample);
    pedal.send (packetExample);
    pedal.send (packetExample);
    pedal.send (erase (0x23000, 0x1000));
    EXPECT_EQ (lines, (std::vector<std::string> {
                          "identity request -> identity reply, model code 0x65",
                          "version-up request -> status 0",
                          "erase 0x023000 size 0x081000 (Main) -> status 0",
                          "code packet 0x023000 length 3 -> no answer (injected silence)",
                          "code packet 0x023000 length 3 (send 2) -> status 0",
                          "erase 0x023000 size 0x001000: not one whole region -> status 23",
                      }));
}
} // namespace
