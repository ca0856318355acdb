// The file layer images are read through, on every system (POSIX calls on Linux, Win32's wide
// calls on Windows): what it refuses, reads at offsets past 32 bits, a whole file, a name with
// letters outside any one code page.

#include "platform/FileReader.h"
#include "tests/platform/TestFiles.h"

#include <gtest/gtest.h>

namespace
{
using testfiles::ScratchFolder;

std::vector<std::uint8_t> readAt (ImageFileReader& reader, std::uint64_t offset, std::size_t size)
{
    std::vector<std::uint8_t> buffer (size, 0xEE);
    const auto got = reader.readAt (offset, buffer.data(), buffer.size());
    EXPECT_GE (got, 0);
    buffer.resize (static_cast<std::size_t> (std::max<std::int64_t> (got, 0)));
    return buffer;
}

TEST (FileReader, refuses_what_is_not_a_regular_file_and_reads_past_the_end_as_nothing)
{
    ScratchFolder temp;
    testfiles::writeBytes (temp.file ("a.BIN"), { 10, 20, 30 });

    EXPECT_EQ (systemfiles::openForReading (temp.file ("missing.BIN")), nullptr);
    EXPECT_EQ (systemfiles::openForReading (temp.get()), nullptr) << "a directory opens, but is no file";
    EXPECT_EQ (systemfiles::openForReading (juce::File()), nullptr);
    EXPECT_FALSE (systemfiles::isRegularFile (temp.file ("missing.BIN")));
    EXPECT_FALSE (systemfiles::isRegularFile (temp.get()));
    EXPECT_FALSE (systemfiles::isRegularFile (juce::File()));
    EXPECT_TRUE (systemfiles::isRegularFile (temp.file ("a.BIN")));

    auto reader = systemfiles::openForReading (temp.file ("a.BIN"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->seekToEnd(), 3);
    EXPECT_EQ (readAt (*reader, 1, 8), (std::vector<std::uint8_t> { 20, 30 }));
    EXPECT_EQ (readAt (*reader, 3, 8), std::vector<std::uint8_t>());
    EXPECT_EQ (readAt (*reader, std::uint64_t (1) << 62, 8), std::vector<std::uint8_t>());
}

TEST (FileReader, an_empty_file_is_a_file_of_length_zero)
{
    ScratchFolder temp;
    testfiles::writeBytes (temp.file ("empty.BIN"), {});
    auto reader = systemfiles::openForReading (temp.file ("empty.BIN"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->seekToEnd(), 0);
    EXPECT_EQ (readAt (*reader, 0, 16), std::vector<std::uint8_t>());
}

// Bytes across the 4 GiB line, in a sparse file: an offset cut to 32 bits, or split into its
// two halves the wrong way, reads the zeros at the start instead.
TEST (FileReader, reads_chunks_at_offsets_past_32_bits)
{
    ScratchFolder temp;
    const auto file = temp.file ("big.BIN");
    constexpr std::uint64_t fourGiB = std::uint64_t (1) << 32;
    const auto marker = testfiles::patterned (64, 7);
    const auto start = fourGiB - 24; // 24 bytes below the line, 40 above
    ASSERT_TRUE (testfiles::writeSparse (file, start, marker));

    auto reader = systemfiles::openForReading (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->seekToEnd(), static_cast<std::int64_t> (start + marker.size()));

    struct Chunk
    {
        std::uint64_t offset;
        std::size_t size;
        std::size_t from, count; // the marker's bytes expected, after `offset - start` zeros if before it
    };
    const Chunk chunks[] = {
        { start, 64, 0, 64 },             // the whole marker, across the line
        { fourGiB, 16, 24, 16 },          // from the line on
        { fourGiB + 8, 1000, 32, 32 },    // to the end: fewer than asked
        { start - 8, 16, 0, 8 },          // eight zeros, then the marker's first eight
        { start + 64, 16, 0, 0 },         // at the end: nothing
        { fourGiB * 3, 16, 0, 0 },        // far past it: nothing
    };
    for (const auto& c : chunks)
    {
        SCOPED_TRACE ("offset " + std::to_string (c.offset));
        std::vector<std::uint8_t> expected;
        if (c.offset < start)
            expected.assign (static_cast<std::size_t> (start - c.offset), 0);
        expected.insert (expected.end(), marker.begin() + static_cast<std::ptrdiff_t> (c.from),
                         marker.begin() + static_cast<std::ptrdiff_t> (c.from + c.count));
        EXPECT_EQ (readAt (*reader, c.offset, c.size), expected);
    }
}

TEST (FileReader, a_whole_file_reads_the_same_in_one_read_and_in_chunks)
{
    ScratchFolder temp;
    const auto bytes = testfiles::patterned (3 * 1024 * 1024 + 17, 3);
    testfiles::writeBytes (temp.file ("MAIN.BIN"), bytes);

    auto reader = systemfiles::openForReading (temp.file ("MAIN.BIN"));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->seekToEnd(), static_cast<std::int64_t> (bytes.size()));
    EXPECT_EQ (readAt (*reader, 0, bytes.size()), bytes);

    std::vector<std::uint8_t> chunked;
    for (std::uint64_t at = 0; at < bytes.size(); at += 4096)
    {
        const auto chunk = readAt (*reader, at, 4096);
        ASSERT_FALSE (chunk.empty());
        chunked.insert (chunked.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ (chunked, bytes);
}

// A user's folder named in letters of more than one code page: on Windows only the wide calls
// find it.
TEST (FileReader, opens_a_file_whose_path_holds_letters_outside_any_one_code_page)
{
    ScratchFolder temp;
    const auto folder = temp.file (juce::String::fromUTF8 ("J\xc3\xbcrgen\xe6\x97\xa5\xe6\x9c\xac"));
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile (juce::String::fromUTF8 ("\xe7\x94\xbb\xe5\x83\x8f-\xc3\xa9.BIN"));
    testfiles::writeBytes (file, { 1, 2, 3, 4 });

    EXPECT_TRUE (systemfiles::isRegularFile (file));
    auto reader = systemfiles::openForReading (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->seekToEnd(), 4);
    EXPECT_EQ (readAt (*reader, 0, 4), (std::vector<std::uint8_t> { 1, 2, 3, 4 }));
}
} // namespace
