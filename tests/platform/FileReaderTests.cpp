// The POSIX file layer that images are read through.

#include "platform/FileReader.h"
#include "tests/images/ImageTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST (FileReader, refuses_what_is_not_a_regular_file_and_reads_past_the_end_as_nothing)
{
    TempFolder temp;
    writeBytes (temp.file ("a.BIN"), { 10, 20, 30 });

    EXPECT_EQ (PosixFiles::openForReading (temp.file ("missing.BIN")), nullptr);
    EXPECT_EQ (PosixFiles::openForReading (temp.get()), nullptr) << "a directory opens, but is no file";
    EXPECT_EQ (PosixFiles::openForReading (juce::File()), nullptr);

    auto reader = PosixFiles::openForReading (temp.file ("a.BIN"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->seekToEnd(), 3);
    std::uint8_t buffer[8] {};
    EXPECT_EQ (reader->readAt (1, buffer, sizeof (buffer)), 2);
    EXPECT_EQ (buffer[0], 20);
    EXPECT_EQ (buffer[1], 30);
    EXPECT_EQ (reader->readAt (3, buffer, sizeof (buffer)), 0);
    EXPECT_EQ (reader->readAt (std::uint64_t (1) << 62, buffer, sizeof (buffer)), 0);
}
} // namespace
