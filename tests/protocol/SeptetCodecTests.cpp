/*
 * Checks the packing of 8-bit data into 7-bit septets, its reversal, and the CRC that goes with a
 * packet. Convert87 is run through pack, which also reports how far it wrote, and Convert78 must
 * then restore the input. Hand-written examples fix the bit layout, while random blocks cover many
 * lengths. CalcCrc32 and its single-byte step updateCRC32 are compared with zlib, whose result is
 * the complement of theirs.
 */
#include "protocol/SeptetCodec.h"
#include "protocol/SysExMessages.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t untouched = 0xAA; // above 0x7F, so never a septet the packer writes

// The generator is taken by reference, so successive calls continue one sequence and give
// different blocks.
Bytes randomBytes (std::mt19937& rng, int count)
{
    // Draws int because the standard does not allow a byte type for this distribution.
    std::uniform_int_distribution<int> byte (0, 255);
    Bytes bytes (static_cast<size_t> (count));
    for (auto& b : bytes)
        b = static_cast<std::uint8_t> (byte (rng));
    return bytes;
}

// Packs into a buffer with room to spare, so that a write past the packed length shows.
Bytes pack (const Bytes& source, int* returned = nullptr, int* lastWritten = nullptr)
{
    // Packing adds one header per started group of seven, so the result is at most twice the
    // source: 1 byte becomes 2. The extra 16 leave room to notice a write even for an empty
    // source.
    Bytes destination (source.size() * 2 + 16, untouched);
    const int n = Convert87 (destination.data(), source.data(), static_cast<int> (source.size()));
    if (returned != nullptr)
        *returned = n;
    // Records the highest index that no longer holds the marker, or -1 if the buffer is unchanged.
    if (lastWritten != nullptr)
    {
        *lastWritten = -1;
        for (int i = 0; i < static_cast<int> (destination.size()); ++i)
            if (destination[(size_t) i] != untouched)
                *lastWritten = i;
    }
    // A negative result is treated as empty, since cast to size_t it would ask for an enormous
    // vector.
    destination.resize (static_cast<size_t> (n >= 0 ? n : 0));
    return destination;
}

std::uint32_t zlibJamCrc (const Bytes& bytes)
{
    // The inner call fetches zlib's start value, 0. For an empty block data() may be null, and
    // zlib then returns that same start value, so the function gives 0xFFFFFFFF.
    const auto common = crc32 (crc32 (0L, nullptr, 0), bytes.data(), static_cast<uInt> (bytes.size()));
    // zlib inverts its result at the end, and this takes that inversion back. Its type can be 64
    // bits wide, so the value is narrowed first.
    return ~static_cast<std::uint32_t> (common);
}

// The range of a std::string leaves out the terminating zero, which would change the CRC.
Bytes ascii (const std::string& text) { return Bytes (text.begin(), text.end()); }

//==============================================================================
struct PackingCase
{
    const char* name;
    Bytes data;
    Bytes packed;
};

class SeptetPacking : public ::testing::TestWithParam<PackingCase>
{
};

TEST_P (SeptetPacking, packsIntoTheExpectedSeptetsAndWritesNothingBeyondThem)
{
    const auto& c = GetParam();
    int returned = 0;
    int lastWritten = 0;
    const auto packed = pack (c.data, &returned, &lastWritten);

    EXPECT_EQ (returned, static_cast<int> (c.packed.size()));
    EXPECT_EQ (packed, c.packed);
    // For the empty row this compares -1 with -1: nothing may be written at all.
    EXPECT_EQ (lastWritten, static_cast<int> (c.packed.size()) - 1);
}

TEST_P (SeptetPacking, unpacksBackToTheOriginalBytes)
{
    const auto& c = GetParam();
    Bytes restored (c.data.size() + 8, untouched);
    const int n = Convert78 (restored.data(), c.packed.data(), static_cast<int> (c.packed.size()));
    // Stops here on a wrong count, because the resize and the comparison below rely on it.
    ASSERT_EQ (n, static_cast<int> (c.data.size()));
    restored.resize (static_cast<size_t> (n));
    EXPECT_EQ (restored, c.data);
}

// A header comes before its group, and the top bit of the group's first byte goes to bit 6, the
// next to bit 5, and so on. For 81 02 FF the top bits 1, 0, 1 give 0x40 + 0x10 = 0x50, followed by
// the low seven bits 01 02 7F. With six bytes header bit 0 has no owner and stays clear, hence
// 0x7E.
INSTANTIATE_TEST_SUITE_P (
    Examples, SeptetPacking,
    ::testing::Values (
        PackingCase { "empty", {}, {} },
        PackingCase { "single0x80", { 0x80 }, { 0x40, 0x00 } },
        PackingCase { "threeBytes", { 0x81, 0x02, 0xFF }, { 0x50, 0x01, 0x02, 0x7F } },
        PackingCase { "sixFFsLeaveTheMissingHeaderBitClear",
                      { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
                      { 0x7E, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F } },
        PackingCase { "sevenFFsFillOneGroup",
                      { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
                      { 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F } },
        PackingCase { "eightBytesStartASecondGroup",
                      { 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x80 },
                      { 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00 } },
        PackingCase { "seventhByteTopBitGoesToHeaderBit0",
                      { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC5 },
                      { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x45 } }),
    [] (const auto& row) { return std::string (row.param.name); });

//==============================================================================
struct PackedLengthCase
{
    int length;
    int packed;
};

class PackedLength : public ::testing::TestWithParam<PackedLengthCase>
{
};

TEST_P (PackedLength, isTheLengthPlusOneHeaderPerStartedGroup)
{
    const auto [length, expected] = GetParam();
    std::mt19937 rng (static_cast<unsigned> (length));
    int returned = 0;
    int lastWritten = 0;
    pack (randomBytes (rng, length), &returned, &lastWritten);

    EXPECT_EQ (returned, expected);
    EXPECT_LE (lastWritten, expected - 1);
    // Code that computes a size in advance has to agree with what the packer really produces.
    EXPECT_EQ (sysex::packedLength (length), expected);
}

// Lengths on both sides of a multiple of seven show where a new header appears: 7 bytes take 8
// septets, 8 take 10. For 4096 bytes there are 586 started groups, so 4096 + 586 = 4682.
INSTANTIATE_TEST_SUITE_P (Lengths, PackedLength,
                          ::testing::Values (PackedLengthCase { 0, 0 }, PackedLengthCase { 1, 2 },
                                             PackedLengthCase { 6, 7 }, PackedLengthCase { 7, 8 },
                                             PackedLengthCase { 8, 10 }, PackedLengthCase { 13, 15 },
                                             PackedLengthCase { 14, 16 }, PackedLengthCase { 4096, 4682 },
                                             PackedLengthCase { 16383, 18724 }));

//==============================================================================
TEST (SeptetCodec, unpackingRestoresWhatWasPackedForEveryLengthUpToSeveralPackets)
{
    std::mt19937 rng (87);
    // Consecutive lengths take in each possible size of the last group, after many different
    // numbers of full ones.
    for (int length = 0; length <= 3000; ++length)
    {
        SCOPED_TRACE (length);
        const auto data = randomBytes (rng, length);
        const auto packed = pack (data);
        ASSERT_EQ (static_cast<int> (packed.size()), sysex::packedLength (length));
        for (const auto septet : packed)
            ASSERT_LT (septet, 0x80);

        // Exactly as large as the result, so that a write past it is an overflow a sanitizer sees.
        Bytes restored (static_cast<size_t> (length));
        ASSERT_EQ (Convert78 (restored.data(), packed.data(), static_cast<int> (packed.size())), length);
        ASSERT_EQ (restored, data);
    }
}

TEST (SeptetCodec, thirteenBytesPackToFifteenSeptetsAndBack)
{
    const Bytes data { 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0xFF, 0x7F, 0xFE, 0x01, 0x80, 0xC0 };
    const auto packed = pack (data);
    ASSERT_EQ (packed.size(), 15u);
    // The first group fills indices 0 to 7. Positions 0, 2, 4 and 5 are header bits 6, 4, 2 and 1,
    // so 64 + 16 + 4 + 2 = 0x56.
    EXPECT_EQ (packed[8], 0x56); // second header: FF, FE, 80 and C0 at positions 0, 2, 4 and 5
    Bytes restored (data.size());
    EXPECT_EQ (Convert78 (restored.data(), packed.data(), 15), 13);
    EXPECT_EQ (restored, data);
}

TEST (SeptetCodec, aHeaderThatIsTheLastSeptetYieldsNoByte)
{
    // One full group of eight septets, then a header with nothing behind it.
    const Bytes packed { 0x7F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x7F };
    Bytes restored (8, untouched);
    EXPECT_EQ (Convert78 (restored.data(), packed.data(), static_cast<int> (packed.size())), 7);
    // The eighth byte must keep its marker: the lone header may neither be counted nor leave a
    // write behind.
    EXPECT_EQ (restored[7], untouched);
    EXPECT_EQ (Convert78 (restored.data(), packed.data(), 1), 0);
}

//==============================================================================
struct CrcCase
{
    const char* name;
    Bytes data;
    std::uint32_t crc;
};

class PacketCrc : public ::testing::TestWithParam<CrcCase>
{
};

TEST_P (PacketCrc, matchesTheCheckValue)
{
    const auto& c = GetParam();
    EXPECT_EQ (CalcCrc32 (c.data.data(), static_cast<int> (c.data.size())), c.crc);
}

// The start value is all ones and there is no final inversion, so an empty block gives 0xFFFFFFFF.
// For the same reason the digits give 0x340BC6D9, the complement of the usual CRC-32 check value
// 0xCBF43926.
INSTANTIATE_TEST_SUITE_P (CheckValues, PacketCrc,
                          ::testing::Values (CrcCase { "digits", ascii ("123456789"), 0x340BC6D9u },
                                             CrcCase { "abc", ascii ("abc"), 0xCADBBE3Du },
                                             CrcCase { "nothing", {}, 0xFFFFFFFFu },
                                             CrcCase { "threeBytes", { 0x81, 0x02, 0xFF }, 0xFF7DDA55u }),
                          [] (const auto& row) { return std::string (row.param.name); });

// The reflected entries of polynomial 0xEDB88320, as published with it.
static_assert (CRC32_table[0] == 0x00000000u && CRC32_table[1] == 0x77073096u && CRC32_table[128] == 0xEDB88320u
               && CRC32_table[255] == 0x2D02EF8Du);

TEST (PacketCrc, isTheComplementOfZlibsCrc32OnRandomBlocksOfManyLengths)
{
    std::mt19937 rng (32);
    std::vector<int> lengths;
    for (int length = 0; length <= 300; ++length)
        lengths.push_back (length);
    // Adds the neighbours of 4096 and blocks up to a megabyte, too many steps to reach by counting
    // up.
    for (const int length : { 1000, 4095, 4096, 4097, 16383, 65536, 1 << 20 })
        lengths.push_back (length);

    for (const int length : lengths)
    {
        SCOPED_TRACE (length);
        const auto data = randomBytes (rng, length);
        ASSERT_EQ (CalcCrc32 (data.data(), length), zlibJamCrc (data));
    }
}

TEST (PacketCrc, foldingOneByteAtATimeOverABlockEqualsTheBlockCrc)
{
    std::mt19937 rng (7);
    for (const int length : { 1, 2, 3, 255, 256, 4096, 10000 })
    {
        SCOPED_TRACE (length);
        const auto data = randomBytes (rng, length);
        // The caller supplies the start value; after the last byte the state is already the CRC,
        // with no closing step.
        std::uint32_t state = 0xFFFFFFFFu;
        for (const auto b : data)
            state = updateCRC32 (state, b);
        EXPECT_EQ (state, CalcCrc32 (data.data(), length));
        EXPECT_EQ (state, zlibJamCrc (data));
    }
}
} // namespace
