/*
 * Checks the bytes of outgoing messages: the five-septet number field, the F0/F7 frame, the fixed
 * requests, and the erase and code packet bodies. A builder writes into a SendBuffer and returns
 * the body length, which is compared with the extent it really touched. onTheWire then wraps the
 * body as JUCE would, for comparison with a complete expected message. Larger packets are instead
 * taken apart with the inverse functions and zlib's CRC, so the expected bytes need not be written
 * out.
 */
#include "protocol/DeviceFirmData.h"
#include "protocol/SeptetCodec.h"
#include "protocol/SysExMessages.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Body bytes stay below 0x80, so this value cannot be mistaken for one of them.
constexpr std::uint8_t untouched = 0xAA;
constexpr int sendBufferSize = 65536;

// A message as the framework puts it on the wire: F0, the body, F7.
Bytes onTheWire (const std::uint8_t* body, int length)
{
    // The framework copies from the pointer even for an empty body.
    static const std::uint8_t none = 0;
    const auto message = juce::MidiMessage::createSysExMessage (length > 0 ? body : &none, length);
    return Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
}

// A send buffer as large as the panel's, filled with a byte no builder writes, so that the
// extent of a body shows.
struct SendBuffer
{
    // Parentheses make this a count and a fill value; braces would be taken as a list of two
    // bytes.
    Bytes bytes = Bytes (sendBufferSize, untouched);

    std::uint8_t* data() { return bytes.data(); }

    // Gives one past the last changed byte, or 0 if there is none. The scan covers the whole
    // buffer, so a stray write far behind the body counts too. A byte skipped inside the body does
    // not show here and is left to the content checks.
    int writtenExtent() const
    {
        int extent = 0;
        for (int i = 0; i < sendBufferSize; ++i)
            if (bytes[(size_t) i] != untouched)
                extent = i + 1;
        return extent;
    }
};

// Takes a seed, not a shared generator, so a block depends on its arguments alone and not on which
// tests ran before.
Bytes randomBytes (int count, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> byte (0, 255);
    Bytes bytes (static_cast<size_t> (count));
    for (auto& b : bytes)
        b = static_cast<std::uint8_t> (byte (rng));
    return bytes;
}

//==============================================================================
struct SeptetFieldCase
{
    const char* name;
    std::uint32_t value;
    Bytes septets;
};

class FiveSeptetField : public ::testing::TestWithParam<SeptetFieldCase>
{
};

TEST_P (FiveSeptetField, carriesTheValueLeastSignificantSeptetFirst)
{
    const auto& c = GetParam();
    // Five septets with one marker byte on each side, so that a write just before or just after
    // the field shows.
    Bytes written (7, untouched);
    sysex::writeSeptets32 (written.data() + 1, c.value);
    EXPECT_EQ (Bytes (written.begin() + 1, written.begin() + 6), c.septets);
    EXPECT_EQ (written[0], untouched);
    EXPECT_EQ (written[6], untouched);
    // Reads the expected septets, not the written ones, so a mistake made alike in writer and
    // reader cannot cancel out.
    EXPECT_EQ (sysex::readSeptets32 (c.septets.data()), c.value);
}

// Four septets carry 28 bits, which leaves four for the fifth: it is at most 0x0F, and bit 31
// alone becomes 0x08 there. For 0x81000, 0x20 * 128 = 0x1000 and 0x20 * 16384 = 0x80000 add up to
// the value.
INSTANTIATE_TEST_SUITE_P (
    Values, FiveSeptetField,
    ::testing::Values (SeptetFieldCase { "zero", 0, { 0x00, 0x00, 0x00, 0x00, 0x00 } },
                       SeptetFieldCase { "mainAddress", 0x23000, { 0x00, 0x60, 0x08, 0x00, 0x00 } },
                       SeptetFieldCase { "mainSize", 0x81000, { 0x00, 0x20, 0x20, 0x00, 0x00 } },
                       SeptetFieldCase { "presetAddress", 0x3FC000, { 0x00, 0x00, 0x7F, 0x01, 0x00 } },
                       SeptetFieldCase { "crcFifthSeptetHoldsTheTopFourBits", 0xFF7DDA55u,
                                         { 0x55, 0x34, 0x77, 0x7B, 0x0F } },
                       SeptetFieldCase { "allOnes", 0xFFFFFFFFu, { 0x7F, 0x7F, 0x7F, 0x7F, 0x0F } },
                       SeptetFieldCase { "topBitAlone", 0x80000000u, { 0x00, 0x00, 0x00, 0x00, 0x08 } }),
    [] (const auto& row) { return std::string (row.param.name); });

//==============================================================================
TEST (Framing, putsTheBodyBetweenF0AndF7AsTheFrameworkDoes)
{
    Bytes message { 0xF0, 0x01, 0x02, 0x03, 0xF7 }; // what an earlier, longer message left
    // The order matters because one vector is reused: the message grows, shrinks to F0 F7 and
    // grows again, so bytes from the previous round would show if frame left them in place.
    for (const int length : { 4, 0, 1, 14, 4698 })
    {
        SCOPED_TRACE (length);
        auto body = randomBytes (length, static_cast<unsigned> (length));
        // Clears the top bit, since a byte of 0x80 or more is not data inside a system exclusive
        // message.
        for (auto& b : body)
            b &= 0x7F;
        // At length 0 the vector's pointer may be null, so frame has to cope with that as well.
        sysex::frame (message, body.data(), length);
        EXPECT_EQ (message, onTheWire (body.data(), length));
    }
}

TEST (RequestTemplates, identityRequestIsTheUniversalRequestToDeviceZero)
{
    // sizeof gives the body length only because exd_id is an array; for a pointer it would give
    // the pointer's size.
    EXPECT_EQ (onTheWire (exd_id, static_cast<int> (sizeof (exd_id))),
               (Bytes { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }));
}

struct ManufacturerRequestCase
{
    const char* name;
    // Points at the shared template instead of copying it, so the test can see whether the builder
    // changed the original. The array length is part of the type, so only four-byte templates fit.
    const std::uint8_t (*requestTemplate)[4];
    std::uint8_t modelCode;
    Bytes message;
};

class ManufacturerRequest : public ::testing::TestWithParam<ManufacturerRequestCase>
{
};

TEST_P (ManufacturerRequest, carriesTheModelCodeInItsFourByteBody)
{
    const auto& c = GetParam();
    SendBuffer buffer;
    const int length = sysex::buildManufacturerRequest (buffer.data(), *c.requestTemplate, c.modelCode);
    EXPECT_EQ (length, 4);
    EXPECT_EQ (buffer.writtenExtent(), 4);
    EXPECT_EQ (onTheWire (buffer.data(), length), c.message);
    // Index 2 is where the model code goes in the copy. Writing it into the template would carry
    // one request's model into later ones.
    EXPECT_EQ ((*c.requestTemplate)[2], 0x00) << "the template itself stays as it was";
}

INSTANTIATE_TEST_SUITE_P (
    Requests, ManufacturerRequest,
    ::testing::Values (
        ManufacturerRequestCase { "versionUp65", &exd_versionup, 0x65, { 0xF0, 0x52, 0x00, 0x65, 0x01, 0xF7 } },
        ManufacturerRequestCase { "versionUp62", &exd_versionup, 0x62, { 0xF0, 0x52, 0x00, 0x62, 0x01, 0xF7 } },
        ManufacturerRequestCase { "processed65", &exd_processed, 0x65, { 0xF0, 0x52, 0x00, 0x65, 0x04, 0xF7 } },
        ManufacturerRequestCase { "packetHeader62", &exd_packet_header, 0x62,
                                  { 0xF0, 0x52, 0x00, 0x62, 0x02, 0xF7 } }),
    [] (const auto& row) { return std::string (row.param.name); });

//==============================================================================
TEST (EraseRequest, forTheMainRegionOfModel65IsTheSixteenByteMessage)
{
    SendBuffer buffer;
    const int length = sysex::buildEraseBody (buffer.data(), 0x65, 0x23000, 0x81000);
    // Four header bytes, five septets of address and five of size.
    EXPECT_EQ (length, 14);
    EXPECT_EQ (buffer.writtenExtent(), 14);
    EXPECT_EQ (onTheWire (buffer.data(), length),
               (Bytes { 0xF0, 0x52, 0x00, 0x65, 0x0A, 0x00, 0x60, 0x08, 0x00, 0x00, 0x00, 0x20, 0x20, 0x00, 0x00,
                        0xF7 }));
}

TEST (EraseRequest, overwritesWhateverThePreviousRequestLeftInTheBuffer)
{
    SendBuffer buffer;
    // The all-ones address leaves 7F 7F 7F 7F 0F where the erase address goes. A builder that
    // skipped zero septets would therefore be caught. The temporary block lives until the end of
    // this statement, long enough for the call.
    sysex::buildCodePacketBody (buffer.data(), 0x65, 0xFFFFFFFFu, 64, randomBytes (64, 1).data());
    sysex::buildEraseBody (buffer.data(), 0x62, 0x3FC000, 0x4000);
    // Only the first 14 bytes are compared, because the rest of the longer packet is still behind
    // them.
    EXPECT_EQ (Bytes (buffer.bytes.begin(), buffer.bytes.begin() + 14),
               (Bytes { 0x52, 0x00, 0x62, 0x0A, 0x00, 0x00, 0x7F, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00 }));
}

//==============================================================================
TEST (CodePacket, forThreeBytesAtTheMainAddressIsTheExampleMessage)
{
    SendBuffer buffer;
    const Bytes data { 0x81, 0x02, 0xFF };
    const int length = sysex::buildCodePacketBody (buffer.data(), 0x65, 0x23000, 3, data.data());
    // 11 bytes of header, address and length, 4 septets for the three data bytes, and 5 for the
    // CRC.
    EXPECT_EQ (length, 20);
    EXPECT_EQ (buffer.writtenExtent(), 20);
    EXPECT_EQ (onTheWire (buffer.data(), length),
               (Bytes { 0xF0, 0x52, 0x00, 0x65, 0x02, 0x00, 0x60, 0x08, 0x00, 0x00, 0x03, 0x00, 0x50, 0x01, 0x02,
                        0x7F, 0x55, 0x34, 0x77, 0x7B, 0x0F, 0xF7 }));
}

TEST (CodePacket, withNoDataIsASixteenByteBodyCarryingTheCrcOfNothing)
{
    SendBuffer buffer;
    const std::uint8_t none = 0;
    // With a length of 0 the pointer still refers to a real byte, so this test says nothing about
    // passing null.
    const int length = sysex::buildCodePacketBody (buffer.data(), 0x62, 0x3FC000, 0, &none);
    EXPECT_EQ (length, 16);
    EXPECT_EQ (buffer.writtenExtent(), 16);
    // The last five septets are 0xFFFFFFFF, the CRC before any byte is folded in.
    EXPECT_EQ (Bytes (buffer.bytes.begin(), buffer.bytes.begin() + 16),
               (Bytes { 0x52, 0x00, 0x62, 0x02, 0x00, 0x00, 0x7F, 0x01, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x7F,
                        0x0F }));
}

struct PacketSizeCase
{
    int dataLength;
    // The length is split into two septets, low one first: 128 becomes 00 01, and 16383 fills both
    // as 7F 7F, the most they can hold.
    std::uint8_t lengthLow;
    std::uint8_t lengthHigh;
    // The 16 fixed bytes plus the packed data: 128 bytes start 19 groups, so 16 + 128 + 19 = 163.
    int bodyLength;
};

class CodePacketLayout : public ::testing::TestWithParam<PacketSizeCase>
{
};

// Reads a body back field by field with the inverse functions and an independent CRC.
TEST_P (CodePacketLayout, carriesLengthPackedDataAndCrcWhereTheReceiverLooksForThem)
{
    const auto c = GetParam();
    const auto data = randomBytes (c.dataLength, static_cast<unsigned> (c.dataLength));
    constexpr std::uint32_t address = 0xA5000;

    SendBuffer buffer;
    const int length = sysex::buildCodePacketBody (buffer.data(), 0x65, address, c.dataLength, data.data());
    // Stops on a wrong length, because the offsets used below are worked out from it.
    ASSERT_EQ (length, c.bodyLength);
    EXPECT_EQ (buffer.writtenExtent(), c.bodyLength);
    EXPECT_EQ (static_cast<int> (onTheWire (buffer.data(), length).size()), c.bodyLength + 2);

    const auto* body = buffer.data();
    EXPECT_EQ (Bytes (body, body + 4), (Bytes { 0x52, 0x00, 0x65, 0x02 }));
    EXPECT_EQ (sysex::readSeptets32 (body + 4), address);
    EXPECT_EQ (body[9], c.lengthLow);
    EXPECT_EQ (body[10], c.lengthHigh);
    for (int i = 0; i < length; ++i)
        ASSERT_LT (body[i], 0x80) << "at body offset " << i;

    // What remains after 4 header, 5 address, 2 length and 5 CRC bytes is the packed data.
    const int packed = length - 16;
    Bytes unpacked (static_cast<size_t> (c.dataLength));
    EXPECT_EQ (Convert78 (unpacked.data(), body + 11, packed), c.dataLength);
    EXPECT_EQ (unpacked, data);

    const auto zlibCrc = crc32 (crc32 (0L, nullptr, 0), data.data(), static_cast<uInt> (data.size()));
    // The CRC has no fixed place: it starts right behind the packed data. It covers the data
    // before packing, as the comparison with zlib over the original block shows.
    EXPECT_EQ (sysex::readSeptets32 (body + 11 + packed), ~static_cast<std::uint32_t> (zlibCrc));
}

// The sizes include no data, a full group of seven and the first byte of a second one, the step
// into the upper length septet at 128, and the largest length the field can hold.
INSTANTIATE_TEST_SUITE_P (Lengths, CodePacketLayout,
                          ::testing::Values (PacketSizeCase { 0, 0x00, 0x00, 16 }, PacketSizeCase { 1, 0x01, 0x00, 18 },
                                             PacketSizeCase { 7, 0x07, 0x00, 24 }, PacketSizeCase { 8, 0x08, 0x00, 26 },
                                             PacketSizeCase { 128, 0x00, 0x01, 163 },
                                             PacketSizeCase { 4096, 0x00, 0x20, 4698 },
                                             PacketSizeCase { 16383, 0x7F, 0x7F, 18740 }));
} // namespace
