// The simulated pedal's flash: what erases and packets leave in it, and its file.

#include "tests/sim/PedalTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
using namespace simtest;


// The other flash tests rest on this: if a region began as all 0xFF, an erase that did nothing
// would look like one that worked.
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

// Three ranges, below the region, the region itself and above it, cover the whole flash, so a
// stray write anywhere shows up. The region must hold the packet's three bytes and then only 0xFF.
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
    // Collects only the answers from the first erase onwards. The identity reply is not a status
    // and would fail the comparison below.
    std::vector<Bytes> answers;
    for (const auto& [index, length] : images)
    {
        const auto& region = flashMap[index];
        // The region's index seeds the pattern, so an image written to the wrong region would not
        // match.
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
        // What the image does not fill must still be erased. For preset the image is the whole
        // region, so this compares two empty ranges.
        EXPECT_EQ (range (flash, region.address + n, region.size - n), Bytes (region.size - n, 0xFF)) << region.name;
    }
    // The bytes between the end of fileSystem and the start of preset belong to neither region, so
    // no erase may reach them.
    const auto gap = flashMap[fileSystem].address + flashMap[fileSystem].size;
    EXPECT_EQ (range (flash, gap, flashMap[preset].address - gap), range (before, gap, flashMap[preset].address - gap));
}

// The second send finds its own bytes already there instead of 0xFF and must still get status 0,
// because a sender that missed an answer sends the same packet again.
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

// 16383 is 0x3FFF, the most that two 7-bit bytes can hold, and about four times the 4096 used for
// a normal packet.
TEST (PedalFlash, takes_a_packet_of_the_longest_length_the_field_can_carry)
{
    Pedal pedal;
    pedal.prepare ({ fileSystem });
    const auto data = pattern (16383, 3);
    const auto packet = codePacket (flashMap[fileSystem].address, data);
    // 18 bytes are fixed, and each group of up to seven data bytes costs one more: 16383 / 7
    // rounded up is 2341.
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
    // Binary mode matters: in text mode some platforms translate line ends, and the bytes read
    // would differ from the flash.
    std::ifstream in (path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. The stream
    // buffer iterators take every byte, including those that look like white space.
    const Bytes written ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    EXPECT_EQ (written, pedal.sim.flash());
    std::remove (path.c_str());
}
} // namespace
