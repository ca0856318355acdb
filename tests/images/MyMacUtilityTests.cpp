// Finding one image, checking its MD5 digest and loading it.

#include "images/ExpectedDigests.h"
#include "images/Md5Digest.h"
#include "images/MyMacUtility.h"
#include "tests/images/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr auto emptyInputDigest = "d41d8cd98f00b204e9800998ecf8427e";
constexpr std::uint64_t mib = 1 << 20;

// ---------------------------------------------------------------------------------------------
// The digest pass reads in 1 MiB chunks at increasing offsets and gets md5sum's answer.

struct ChunkCase
{
    std::size_t fileSize;
    std::vector<std::pair<std::uint64_t, std::size_t>> expectedReads;
};

void PrintTo (const ChunkCase& c, std::ostream* os) { *os << c.fileSize << " bytes"; }

struct DigestChunking : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P (DigestChunking, digests_the_file_as_md5sum_does_reading_whole_mebibytes_then_the_rest)
{
    const auto& c = GetParam();
    TempFolder temp;
    writeBytes (temp.file ("FS.BIN"), patternedBytes (c.fileSize, static_cast<std::uint32_t> (c.fileSize)));
    const auto expected = md5sumOf (temp.file ("FS.BIN"));
    ASSERT_EQ (expected.size(), 32u) << "md5sum did not run";

    TroubledFolder files (temp.get());
    EXPECT_TRUE (MyMacUtility::checkBinaryMD5 (files, "FS", expected));

    const auto& log = files.logs["FS.BIN"];
    EXPECT_EQ (log.reads, c.expectedReads);
    std::vector<std::uint64_t> expectedSeeks;
    for (const auto& [offset, size] : c.expectedReads)
        expectedSeeks.push_back (offset + size);
    EXPECT_EQ (log.seeks, expectedSeeks) << "the position follows each chunk";
    EXPECT_EQ (log.opened, 1);
    EXPECT_EQ (log.closed, 1);
}

INSTANTIATE_TEST_SUITE_P (
    FileSizes, DigestChunking,
    ::testing::Values (ChunkCase { 0, {} },
                       ChunkCase { 1, { { 0, 1 } } },
                       ChunkCase { mib - 1, { { 0, mib - 1 } } },
                       ChunkCase { mib, { { 0, mib } } },
                       ChunkCase { mib + 1, { { 0, mib }, { mib, 1 } } },
                       ChunkCase { 2 * mib, { { 0, mib }, { mib, mib } } }));

// ---------------------------------------------------------------------------------------------
// loadBinaryData's result for each kind of file.

struct LoadCase
{
    const char* description;
    std::function<void (TempFolder&, TroubledFolder&)> arrange; // the folder starts with a good FS.BIN
    std::function<juce::String (const juce::String& digestBefore)> expectedDigest; // md5sum before arrange
    int expectedResult;
    int maxChunkReads = 3;
};

void PrintTo (const LoadCase& c, std::ostream* os) { *os << c.description; }

const auto sameDigest = [] (const juce::String& before) { return before; };
const auto emptyInput = [] (const juce::String&) { return juce::String (emptyInputDigest); };

struct LoadResults : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P (LoadResults, returns_its_code_and_writes_the_block_only_when_it_loaded)
{
    const auto& c = GetParam();
    TempFolder temp;
    const auto file = temp.file ("FS.BIN");
    writeBytes (file, patternedBytes (2 * mib + 123));
    const auto digest = c.expectedDigest (md5sumOf (file));
    TroubledFolder files (temp.get());
    c.arrange (temp, files);

    const juce::MemoryBlock before ("untouched", 9);
    auto block = before;
    EXPECT_EQ (MyMacUtility::loadBinaryData (files, "FS", digest, block), c.expectedResult);

    if (c.expectedResult == MyMacUtility::loaded)
        EXPECT_EQ (bytesOf (block), bytesOf (file));
    else
        EXPECT_EQ (block, before);

    EXPECT_LE (files.logs["FS.BIN"].reads.size(), static_cast<size_t> (c.maxChunkReads)) << "the pass must end";
    EXPECT_EQ (files.logs["FS.BIN"].opened, files.logs["FS.BIN"].closed);
}

const auto nothing = [] (TempFolder&, TroubledFolder&) {};

INSTANTIATE_TEST_SUITE_P (
    Files, LoadResults,
    ::testing::Values (
        LoadCase { "a file whose digest matches loads whole", nothing, sameDigest, MyMacUtility::loaded },
        LoadCase { "a missing file is not found",
                   [] (TempFolder& temp, TroubledFolder&) { temp.file ("FS.BIN").deleteFile(); },
emptyInput, MyMacUtility::notFound },
        LoadCase { "one changed byte is a mismatch",
                   [] (TempFolder& temp, TroubledFolder&) {
                       auto bytes = bytesOf (temp.file ("FS.BIN"));
                       bytes[1500000] ^= 0x01;
                       writeBytes (temp.file ("FS.BIN"), bytes);
                   },
                   sameDigest,
                   MyMacUtility::digestMismatch },
        LoadCase { "an expected digest in upper case never matches", nothing,
                   [] (const juce::String& before) { return before.toUpperCase(); },
                   MyMacUtility::digestMismatch },
        LoadCase { "an expected digest with a trailing newline is not trimmed", nothing,
                   [] (const juce::String& before) { return before + "\n"; },
                   MyMacUtility::digestMismatch },
        LoadCase { "an empty file with the empty input's digest loads as an empty block",
                   [] (TempFolder& temp, TroubledFolder&) { writeBytes (temp.file ("FS.BIN"), {}); },
emptyInput, MyMacUtility::loaded, 0 },
        LoadCase { "an empty file with another digest is a mismatch",
                   [] (TempFolder& temp, TroubledFolder&) { writeBytes (temp.file ("FS.BIN"), {}); },
                   sameDigest,
                   MyMacUtility::digestMismatch, 0 },
        LoadCase { "a file that cannot be opened is a mismatch",
                   [] (TempFolder&, TroubledFolder& f) { f.trouble["FS.BIN"].cannotOpen = true; }, sameDigest,
                   MyMacUtility::digestMismatch },
        LoadCase { "a file that cannot be opened does not pass for empty input",
                   [] (TempFolder&, TroubledFolder& f) { f.trouble["FS.BIN"].cannotOpen = true; },
emptyInput, MyMacUtility::digestMismatch },
        LoadCase { "a chunk read that fails ends the pass as a mismatch",
                   [] (TempFolder&, TroubledFolder& f) { f.trouble["FS.BIN"].readFails = true; }, sameDigest,
                   MyMacUtility::digestMismatch, 1 },
        LoadCase { "a file shortened inside its second chunk ends the pass as a mismatch",
                   [] (TempFolder&, TroubledFolder& f) { f.trouble["FS.BIN"].endsAt = mib + 10; }, sameDigest,
                   MyMacUtility::digestMismatch, 2 },
        LoadCase { "a file shortened at a chunk boundary ends the pass as a mismatch",
                   [] (TempFolder&, TroubledFolder& f) { f.trouble["FS.BIN"].endsAt = mib; }, sameDigest,
                   MyMacUtility::digestMismatch, 2 },
        LoadCase { "a matching file whose whole read fails is a load failure",
                   [] (TempFolder&, TroubledFolder& f) { f.trouble["FS.BIN"].wholeReadFails = true; }, sameDigest,
                   MyMacUtility::readFailed },
        LoadCase { "a directory of that name is not a resource",
                   [] (TempFolder& temp, TroubledFolder&) {
                       temp.file ("FS.BIN").deleteFile();
                       temp.file ("FS.BIN").createDirectory();
                   },
emptyInput, MyMacUtility::notFound, 0 },
        LoadCase { "a link to nowhere is not a resource",
                   [] (TempFolder& temp, TroubledFolder&) {
                       temp.file ("FS.BIN").deleteFile();
                       ASSERT_TRUE (makeSymlink (temp.file ("gone.BIN"), temp.file ("FS.BIN")));
                   },
emptyInput, MyMacUtility::notFound, 0 },
        LoadCase { "a FIFO of that name is not a resource (and is never opened)",
                   [] (TempFolder& temp, TroubledFolder&) {
                       temp.file ("FS.BIN").deleteFile();
                       ASSERT_EQ (::mkfifo (temp.file ("FS.BIN").getFullPathName().toRawUTF8(), 0600), 0);
                   },
emptyInput, MyMacUtility::notFound, 0 },
        LoadCase { "a link to a regular file is followed",
                   [] (TempFolder& temp, TroubledFolder&) {
                       ASSERT_TRUE (temp.file ("FS.BIN").moveFileTo (temp.file ("real.dat")));
                       ASSERT_TRUE (makeSymlink (temp.file ("real.dat"), temp.file ("FS.BIN")));
                   },
                   sameDigest, MyMacUtility::loaded }));

// ---------------------------------------------------------------------------------------------
// The lookup: only NAME.BIN directly inside the folder.

struct NameCase
{
    const char* name;
    bool found;
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

struct ResourceNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (ResourceNames, finds_only_a_direct_child_named_exactly_name_dot_bin)
{
    TempFolder temp;
    const auto folder = temp.file ("resources");
    ASSERT_TRUE (folder.createDirectory());
    writeBytes (folder.getChildFile ("BOOT.BIN"), { 1, 2, 3 });
    writeBytes (temp.file ("OUTSIDE.BIN"), { 4, 5, 6 });
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    writeBytes (folder.getChildFile ("sub").getChildFile ("INNER.BIN"), { 7 });

    const ResourceFolder resources (folder);
    const auto found = resources.findResource (GetParam().name, "BIN");

    if (GetParam().found)
        EXPECT_EQ (found, folder.getChildFile ("BOOT.BIN"));
    else
        EXPECT_EQ (found, juce::File());
}

INSTANTIATE_TEST_SUITE_P (Names, ResourceNames,
                          ::testing::Values (NameCase { "BOOT", true },
                                             NameCase { "boot", false },
                                             NameCase { "BOOT.BIN", false },
                                             NameCase { "", false },
                                             NameCase { "../OUTSIDE", false },
                                             NameCase { "..", false },
                                             NameCase { ".", false },
                                             NameCase { "sub/INNER", false },
                                             NameCase { "/etc/passwd", false },
                                             NameCase { "MAIN", false }));

TEST (ResourceTypes, a_type_that_would_leave_the_folder_finds_nothing)
{
    TempFolder temp;
    const auto folder = temp.file ("resources");
    ASSERT_TRUE (folder.createDirectory());
    writeBytes (temp.file ("BOOT"), { 1 });
    writeBytes (folder.getChildFile ("BOOT.BIN"), { 1 });

    const ResourceFolder resources (folder);
    EXPECT_EQ (resources.findResource ("BOOT", ""), juce::File());
    EXPECT_EQ (resources.findResource ("BOOT", "BIN/../../BOOT"), juce::File());
    EXPECT_EQ (resources.findResource ("BOOT", "."), juce::File());
    EXPECT_EQ (ResourceFolder (juce::File()).findResource ("BOOT", "BIN"), juce::File());
}

// ---------------------------------------------------------------------------------------------
// The program's own resources and the digests the build put into it.

TEST (ApplicationResources, are_the_resources_folder_beside_the_program)
{
    ASSERT_TRUE (shippedImagesFolder().isDirectory()) << "the build copies the images beside the test program";
    EXPECT_EQ (ApplicationResourceFiles::resourcesFolder(), shippedImagesFolder());
    EXPECT_EQ (ApplicationResourceFiles().findResource ("MAININFO", "BIN"),
               shippedImagesFolder().getChildFile ("MAININFO.BIN"));
}

TEST (ApplicationResources, the_built_in_digests_are_md5sum_of_the_shipped_images_and_load_them)
{
    const std::pair<const char*, const char*> images[] = {
        { "BOOT", ExpectedDigests::boot }, { "FS", ExpectedDigests::fs }, { "MAIN", ExpectedDigests::main },
        { "MAININFO", ExpectedDigests::mainInfo }, { "PRESET", ExpectedDigests::preset },
    };

    for (const auto& [name, digest] : images)
    {
        SCOPED_TRACE (name);
        const auto file = shippedImagesFolder().getChildFile (juce::String (name) + ".BIN");
        EXPECT_EQ (std::string (digest), md5sumOf (file));
        EXPECT_TRUE (MyMacUtility::checkBinaryMD5 (name, digest));

        juce::MemoryBlock block;
        EXPECT_EQ (MyMacUtility::loadBinaryData (name, digest, block), MyMacUtility::loaded);
        EXPECT_EQ (bytesOf (block), bytesOf (file));
    }
}

// ---------------------------------------------------------------------------------------------
// The POSIX file layer on its own.

TEST (PosixFileLayer, refuses_what_is_not_a_regular_file_and_reads_past_the_end_as_nothing)
{
    TempFolder temp;
    writeBytes (temp.file ("a.BIN"), { 10, 20, 30 });

    EXPECT_EQ (PosixFiles::openForReading (temp.file ("missing.BIN")), nullptr);
    EXPECT_EQ (PosixFiles::openForReading (temp.get()), nullptr) << "a directory opens, but is no file";
    EXPECT_EQ (PosixFiles::openForReading (juce::File()), nullptr);

    juce::MemoryBlock content ("kept", 4);
    EXPECT_FALSE (PosixFiles::readWholeFile (temp.get(), content));
    EXPECT_FALSE (PosixFiles::readWholeFile (temp.file ("missing.BIN"), content));
    EXPECT_EQ (content, juce::MemoryBlock ("kept", 4));

    auto reader = PosixFiles::openForReading (temp.file ("a.BIN"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->seekToEnd(), 3);
    std::uint8_t buffer[8] {};
    EXPECT_EQ (reader->readAt (1, buffer, sizeof (buffer)), 2);
    EXPECT_EQ (buffer[0], 20);
    EXPECT_EQ (buffer[1], 30);
    EXPECT_EQ (reader->readAt (3, buffer, sizeof (buffer)), 0);
    EXPECT_EQ (reader->readAt (std::uint64_t (1) << 62, buffer, sizeof (buffer)), 0);
    EXPECT_TRUE (reader->seekTo (2));

    EXPECT_TRUE (PosixFiles::readWholeFile (temp.file ("a.BIN"), content));
    EXPECT_EQ (bytesOf (content), (std::vector<std::uint8_t> { 10, 20, 30 }));
}

// ---------------------------------------------------------------------------------------------
// MD5 from the RFC's own test suite.

TEST (Md5, gives_the_digests_of_the_rfc_1321_test_suite_fed_in_pieces)
{
    const std::pair<const char*, const char*> suite[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
          "57edf4a22be3c955ac49da2e2107b67a" },
    };

    for (const auto& [input, digest] : suite)
    {
        const std::string text (input);
        Md5Digest md5;
        const auto half = text.size() / 2;
        EXPECT_TRUE (md5.add (text.data(), half));
        EXPECT_TRUE (md5.add (text.data() + half, text.size() - half));
        const auto result = md5.finish();
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (Md5Digest::toHex (*result), digest) << '"' << input << '"';
        EXPECT_FALSE (md5.finish().has_value()) << "a digest finishes once";
    }
}
} // namespace
