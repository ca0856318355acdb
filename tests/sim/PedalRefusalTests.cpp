// What a strict pedal refuses: each refusal answers its own status and changes no flash.

#include "tests/sim/PedalTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace simtest;
using pedalsim::PedalBehaviour;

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
} // namespace
