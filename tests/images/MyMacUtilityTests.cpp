// Finding one image, checking its MD5 digest and loading it.

#include "images/ExpectedDigests.h"
#include "images/MyMacUtility.h"
#include "tests/images/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Runs MyMacUtility's digest check and load, and ResourceFolder's lookup, on files made in a
// temporary folder. A typical test writes a file, takes its digest from the md5sum tool, sets the
// trouble the file is to have, loads it, and then reads TroubledFolder's log to see which reads
// were made. The digest has to be taken before the file is spoiled, otherwise it would match the
// spoiled content. The result code, the block and the log are checked together, so a right answer
// reached by extra reads still fails. The last tests use the program's own resources and built-in
// digests.
constexpr auto emptyInputDigest = "d41d8cd98f00b204e9800998ecf8427e";
// 1048576 bytes, the chunk size the expected reads are written in.
constexpr std::uint64_t mib = 1 << 20;

// ---------------------------------------------------------------------------------------------
// The digest pass reads in 1 MiB chunks at increasing offsets and gets md5sum's answer.

struct ChunkCase
{
    std::size_t fileSize;
    // Offset and size asked for each read, in order; an empty file expects none.
    std::vector<std::pair<std::uint64_t, std::size_t>> expectedReads;
};

// Shows a failing case by its file size instead of a dump of its members.
void PrintTo (const ChunkCase& c, std::ostream* os) { *os << c.fileSize << " bytes"; }

// Carries the file size for two tests, so the digest check and the load are held to the same list
// of reads.
struct DigestChunking : public ::testing::TestWithParam<ChunkCase>
{
};

// The md5sum tool serves as the independent reference, and the log shows the chunks by which the
// same digest was reached.
TEST_P (DigestChunking, digests_the_file_as_md5sum_does_reading_whole_mebibytes_then_the_rest)
{
    const auto& c = GetParam();
    TempFolder temp;
    // The size is also the seed, so files of different sizes differ in content too.
    writeBytes (temp.file ("FS.BIN"), patternedBytes (c.fileSize, static_cast<std::uint32_t> (c.fileSize)));
    const auto expected = md5sumOf (temp.file ("FS.BIN"));
    // md5sumOf gives a shorter text when the tool cannot be run; stopping here keeps that from
    // looking like a wrong digest.
    ASSERT_EQ (expected.size(), 32u) << "md5sum did not run";

    TroubledFolder files (temp.get());
    EXPECT_TRUE (MyMacUtility::checkBinaryMD5 (files, "FS", expected));

    const auto& log = files.logs["FS.BIN"];
    EXPECT_EQ (log.reads, c.expectedReads);
    // For the empty file the list of reads is empty either way, so only this count shows that the
    // file was opened at all.
    EXPECT_EQ (log.opened, 1);
    EXPECT_EQ (log.closed, 1);
}

// Loads in place of merely checking: the reads must be the same as for the digest alone, and the
// block must hold the bytes they gave.
TEST_P (DigestChunking, loading_reads_each_byte_once_in_the_same_steps_and_keeps_what_it_digested)
{
    const auto& c = GetParam();
    TempFolder temp;
    const auto bytes = patternedBytes (c.fileSize, static_cast<std::uint32_t> (c.fileSize));
    writeBytes (temp.file ("FS.BIN"), bytes);
    const auto expected = md5sumOf (temp.file ("FS.BIN"));
    ASSERT_EQ (expected.size(), 32u) << "md5sum did not run";

    TroubledFolder files (temp.get());
    juce::MemoryBlock block;
    // Passing maxImageLength leaves just the general limit on what a block holds, so the size
    // plays no part here.
    ASSERT_EQ (MyMacUtility::loadBinaryData (files, "FS", expected, block, MyMacUtility::maxImageLength), MyMacUtility::loaded);
    EXPECT_EQ (bytesOf (block), bytes);

    const auto& log = files.logs["FS.BIN"];
    EXPECT_EQ (log.reads, c.expectedReads);
    // Digesting in one pass and loading in another would double this count.
    EXPECT_EQ (log.bytesRead, c.fileSize) << "start-up reads each image once";
    EXPECT_EQ (files.openOrder, std::vector<juce::String> { "FS.BIN" });
    EXPECT_EQ (log.closed, 1);
}

// Sizes on both sides of a chunk boundary. 1 MiB + 1 takes a second read of one byte at offset
// 1048576, while exactly 2 MiB takes two reads and no empty third.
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
    // An upper bound. The file of 2 MiB + 123 bytes needs three reads: two whole chunks and one of
    // 123 bytes.
    int maxChunkReads = 3;
};

void PrintTo (const LoadCase& c, std::ostream* os) { *os << c.description; }

// The digest of the good file, so a case that changes the content afterwards ends in a mismatch.
const auto sameDigest = [] (const juce::String& before) { return before; };
// The digest that zero bytes would give. With it, a loader that took an absent or unopenable file
// for empty input would wrongly report success.
const auto emptyInput = [] (const juce::String&) { return juce::String (emptyInputDigest); };

struct LoadResults : public ::testing::TestWithParam<LoadCase>
{
};

// Starts from a good file, lets the case spoil it, and compares result, block, number of reads and
// open handles.
TEST_P (LoadResults, returns_its_code_and_writes_the_block_only_when_it_loaded)
{
    const auto& c = GetParam();
    TempFolder temp;
    const auto file = temp.file ("FS.BIN");
    writeBytes (file, patternedBytes (2 * mib + 123));
    // Taken before arrange runs, because arrange may delete or rewrite the file.
    const auto digest = c.expectedDigest (md5sumOf (file));
    TroubledFolder files (temp.get());
    c.arrange (temp, files);

    // A recognisable content of nine characters, which shows whether a load that failed has
    // touched the caller's block.
    const juce::MemoryBlock before ("untouched", 9);
    auto block = before;
    EXPECT_EQ (MyMacUtility::loadBinaryData (files, "FS", digest, block, MyMacUtility::maxImageLength), c.expectedResult);

    // The file is read again through its name, so in the case of a link to a regular file this too
    // follows the link.
    if (c.expectedResult == MyMacUtility::loaded)
        EXPECT_EQ (bytesOf (block), bytesOf (file));
    else
        EXPECT_EQ (block, before);

    // A loop that went on asking after a failed or short read would pass this bound.
    EXPECT_LE (files.logs["FS.BIN"].reads.size(), static_cast<size_t> (c.maxChunkReads)) << "the pass must end";
    // Holds for files never opened as well, where both counts are 0.
    EXPECT_EQ (files.logs["FS.BIN"].opened, files.logs["FS.BIN"].closed);
}

const auto nothing = [] (TempFolder&, TroubledFolder&) {};

// A file that cannot be opened counts as a mismatch, while a failed or short read has a code of
// its own. With endsAt at 1 MiB + 10, the first read gives a whole chunk, the second asks for
// another and gets 10 bytes, and no third may follow.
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
                       // Byte 1500000 lies in the second chunk, so a digest of the first chunk
                       // alone would miss the change.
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
        LoadCase { "a chunk read that fails ends the pass as a failed read",
                   [] (TempFolder&, TroubledFolder& f) { f.trouble["FS.BIN"].readFails = true; }, sameDigest,
                   MyMacUtility::readFailed, 1 },
        LoadCase { "a file shortened inside its second chunk ends the pass as a failed read",
                   [] (TempFolder&, TroubledFolder& f) { f.trouble["FS.BIN"].endsAt = mib + 10; }, sameDigest,
                   MyMacUtility::readFailed, 2 },
        LoadCase { "a file shortened at a chunk boundary ends the pass as a failed read",
                   [] (TempFolder&, TroubledFolder& f) { f.trouble["FS.BIN"].endsAt = mib; }, sameDigest,
                   MyMacUtility::readFailed, 2 },
        LoadCase { "a directory of that name is not a resource",
                   [] (TempFolder& temp, TroubledFolder&) {
                       // The name must be free before a directory can take it; the 0 at the end of
                       // this case allows no read.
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
                       // Opening a FIFO for reading normally blocks until a writer comes, so a
                       // lookup that let it through could hang the test instead of failing it.
                       ASSERT_EQ (::mkfifo (temp.file ("FS.BIN").getFullPathName().toRawUTF8(), 0600), 0);
                   },
emptyInput, MyMacUtility::notFound, 0 },
        LoadCase { "a link to a regular file is followed",
                   [] (TempFolder& temp, TroubledFolder&) {
                       // The content moves to another name and FS.BIN becomes a link to it, so the
                       // digest taken earlier still fits.
                       ASSERT_TRUE (temp.file ("FS.BIN").moveFileTo (temp.file ("real.dat")));
                       ASSERT_TRUE (makeSymlink (temp.file ("real.dat"), temp.file ("FS.BIN")));
                   },
                   sameDigest, MyMacUtility::loaded }));

// ---------------------------------------------------------------------------------------------
// Another program replaces the file once it has been read: what loads is what was digested.

struct ReplacementCase
{
    const char* description;
    // Takes the original by value, so the change is made to a copy and the test can still compare
    // with the original.
    std::function<std::vector<std::uint8_t> (std::vector<std::uint8_t>)> replace;
};

void PrintTo (const ReplacementCase& c, std::ostream* os) { *os << c.description; }

struct ReplacedAfterReading : public ::testing::TestWithParam<ReplacementCase>
{
};

// The new content is written as the reader is closed, so a loader that opened the file again after
// digesting it would pick up bytes it had never checked.
TEST_P (ReplacedAfterReading, loads_the_bytes_it_digested_never_the_new_content)
{
    TempFolder temp;
    const auto original = patternedBytes (2 * mib + 123);
    writeBytes (temp.file ("FS.BIN"), original);
    const auto digest = md5sumOf (temp.file ("FS.BIN"));

    TroubledFolder files (temp.get());
    const auto replacement = GetParam().replace (original);
    // With equal contents the checks below would pass without showing anything.
    ASSERT_NE (replacement, original);
    files.trouble["FS.BIN"].replacedOnClose = replacement;

    juce::MemoryBlock block;
    EXPECT_EQ (MyMacUtility::loadBinaryData (files, "FS", digest, block, MyMacUtility::maxImageLength), MyMacUtility::loaded);
    // Compared with == inside EXPECT_TRUE, so a failure prints one size and not two million bytes.
    EXPECT_TRUE (bytesOf (block) == original) << "the block holds " << block.getSize() << " bytes, not the digested ones";
    // Confirms that the replacement really took place; without it the load would have met no
    // change.
    ASSERT_EQ (bytesOf (temp.file ("FS.BIN")), replacement) << "the file was replaced";
}

// The three lengths catch different faults: the same size gets past a length check, a smaller file
// would cut a second read short, and a larger one keeps the original as its beginning.
INSTANTIATE_TEST_SUITE_P (
    Replacements, ReplacedAfterReading,
    ::testing::Values (
        ReplacementCase { "same size, one byte changed",
                          [] (std::vector<std::uint8_t> b) {
                              b[mib + 5] ^= 0x20;
                              return b;
                          } },
        ReplacementCase { "smaller",
                          [] (std::vector<std::uint8_t> b) {
                              // 2097275 bytes become 1048637. The flipped first byte makes even
                              // the part that remains differ from the original.
                              b.resize (b.size() / 2);
                              b[0] ^= 0x01;
                              return b;
                          } },
        ReplacementCase { "larger",
                          [] (std::vector<std::uint8_t> b) {
                              b.insert (b.end(), 4096, 0xEE);
                              return b;
                          } }));

// ---------------------------------------------------------------------------------------------
// A size limit is judged from the file's length, before a byte is read.

constexpr std::uint64_t gib = std::uint64_t (1) << 30;
// The largest 64-bit value, so only maxImageLength can still refuse a file.
constexpr std::uint64_t noLimit = ~std::uint64_t (0);

struct LimitCase
{
    const char* description;
    std::uint64_t fileSize;       // above 16 MiB the file is sparse, written by truncate()
    // Inclusive, and 0 is a real limit that admits only an empty file, not a way to say "none".
    std::uint64_t limit;
    int expectedResult;
};

void PrintTo (const LimitCase& c, std::ostream* os) { *os << c.description; }

struct SizeLimit : public ::testing::TestWithParam<LimitCase>
{
};

// Small files are written out and digested, large ones are only given a length; a refusal must
// leave the block and the read log untouched.
TEST_P (SizeLimit, refuses_a_file_longer_than_the_limit_from_its_length_alone)
{
    const auto& c = GetParam();
    TempFolder temp;
    const auto file = temp.file ("BOOT.BIN");
    // Stands for the sparse files, which have to be refused before a digest matters, so
    // well-formed text will do and md5sum need not read 20 GiB.
    juce::String digest = "0123456789abcdef0123456789abcdef";
    if (c.fileSize <= 16 * mib)
    {
        writeBytes (file, patternedBytes (static_cast<std::size_t> (c.fileSize), 7));
        digest = md5sumOf (file);
    }
    else
    {
        writeBytes (file, {});
        // Lengthening an empty file this way leaves a hole that reads as zeros and takes hardly
        // any disk space.
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), static_cast<off_t> (c.fileSize)), 0);
    }

    TroubledFolder files (temp.get());
    const juce::MemoryBlock before ("untouched", 9);
    auto block = before;
    const auto result = MyMacUtility::loadBinaryData (files, "BOOT", digest, block, c.limit);
    EXPECT_EQ (result, c.expectedResult);

    const auto& log = files.logs["BOOT.BIN"];
    // Branches on the actual result, which the line above has already compared with the expected
    // one.
    if (result == MyMacUtility::loaded)
    {
        EXPECT_EQ (block.getSize(), c.fileSize);
        EXPECT_EQ (log.bytesRead, c.fileSize);
    }
    else
    {
        EXPECT_EQ (block, before);
        EXPECT_TRUE (log.reads.empty()) << "refused unread";
        EXPECT_EQ (log.bytesRead, 0u);
    }
    EXPECT_EQ (log.opened, log.closed);
}

// Around 0x23000 = 143360 bytes: 143359 and 143360 load, 143361 is too large. The 2 GiB case is
// maxImageLength + 1, so the longest block is 2147483647 bytes.
INSTANTIATE_TEST_SUITE_P (
    Lengths, SizeLimit,
    ::testing::Values (
        LimitCase { "one byte under the limit loads", 0x23000 - 1, 0x23000, MyMacUtility::loaded },
        LimitCase { "exactly the limit loads", 0x23000, 0x23000, MyMacUtility::loaded },
        LimitCase { "one byte over the limit is too large", 0x23000 + 1, 0x23000, MyMacUtility::tooLarge },
        LimitCase { "an empty file within a limit of 0 loads", 0, 0, MyMacUtility::loaded },
        LimitCase { "one byte over a limit of 0 is too large", 1, 0, MyMacUtility::tooLarge },
        LimitCase { "20 GiB sparse over a region's limit is too large", 20 * gib, 0x315000, MyMacUtility::tooLarge },
        LimitCase { "20 GiB sparse is more than a block holds, whatever the limit", 20 * gib, noLimit,
                    MyMacUtility::tooLarge },
        LimitCase { "2 GiB sparse is one byte more than a block holds", MyMacUtility::maxImageLength + 1, noLimit,
                    MyMacUtility::tooLarge },
        LimitCase { "with no limit of its own, a small file loads", 5000, noLimit, MyMacUtility::loaded }));

// The file has 1 MiB + 100 bytes and gains another MiB after its first read. The second read must
// still ask for the 100 bytes that were left, or the digest would not match.
TEST (SizeLimit, a_file_that_grows_while_it_is_read_loads_as_long_as_it_was_when_opened)
{
    TempFolder temp;
    const auto original = patternedBytes (static_cast<std::size_t> (mib + 100));
    writeBytes (temp.file ("FS.BIN"), original);
    const auto digest = md5sumOf (temp.file ("FS.BIN"));

    TroubledFolder files (temp.get());
    files.trouble["FS.BIN"].appendedAfterFirstRead = patternedBytes (mib, 3);

    juce::MemoryBlock block;
    // The limit equals the original length, so measuring the file again after it has grown would
    // refuse it as too large.
    EXPECT_EQ (MyMacUtility::loadBinaryData (files, "FS", digest, block, original.size()), MyMacUtility::loaded);
    EXPECT_TRUE (bytesOf (block) == original);
    EXPECT_EQ (files.logs["FS.BIN"].bytesRead, original.size());
    EXPECT_EQ (temp.file ("FS.BIN").getSize(), static_cast<std::int64_t> (original.size() + mib)) << "it did grow";
}

// ---------------------------------------------------------------------------------------------
// The lookup: only NAME.BIN directly inside the folder.

struct NameCase
{
    const char* name;
    bool found;
};

// The quotes keep the case with the empty name visible in the output.
void PrintTo (const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

struct ResourceNames : public ::testing::TestWithParam<NameCase>
{
};

// Lays out one real resource plus files outside and below the folder, then looks a name up; a name
// that is not accepted must give an empty juce::File.
TEST_P (ResourceNames, finds_only_a_direct_child_named_exactly_name_dot_bin)
{
    TempFolder temp;
    const auto folder = temp.file ("resources");
    ASSERT_TRUE (folder.createDirectory());
    writeBytes (folder.getChildFile ("BOOT.BIN"), { 1, 2, 3 });
    // This file and INNER.BIN exist so that "../OUTSIDE" and "sub/INNER" would find something if
    // the name were simply used as a path.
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

// "boot" differs only in case and "BOOT.BIN" already carries the extension; neither may find
// BOOT.BIN.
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

// The same rule for the second argument: it is joined to the name, so it could lead out of the
// folder just as well.
TEST (ResourceTypes, a_type_that_would_leave_the_folder_finds_nothing)
{
    TempFolder temp;
    const auto folder = temp.file ("resources");
    ASSERT_TRUE (folder.createDirectory());
    // The target of "BIN/../../BOOT": resources/BOOT.BIN/../../BOOT comes down to this file, so
    // finding nothing is a refusal and not a lack of files.
    writeBytes (temp.file ("BOOT"), { 1 });
    writeBytes (folder.getChildFile ("BOOT.BIN"), { 1 });

    const ResourceFolder resources (folder);
    EXPECT_EQ (resources.findResource ("BOOT", ""), juce::File());
    EXPECT_EQ (resources.findResource ("BOOT", "BIN/../../BOOT"), juce::File());
    EXPECT_EQ (resources.findResource ("BOOT", "."), juce::File());
    // With no folder set there is nowhere to look, so even a well-formed name finds nothing.
    EXPECT_EQ (ResourceFolder (juce::File()).findResource ("BOOT", "BIN"), juce::File());
}

// ---------------------------------------------------------------------------------------------
// The program's own resources and the digests the build put into it.

TEST (ApplicationResources, are_the_resources_folder_beside_the_program)
{
    // Stops here if the folder is not there, as the lookups below would then fail for that reason
    // alone.
    ASSERT_TRUE (shippedImagesFolder().isDirectory()) << "the build copies the images beside the test program";
    EXPECT_EQ (ApplicationResourceFiles::resourcesFolder(), shippedImagesFolder());
    EXPECT_EQ (ApplicationResourceFiles().findResource ("MAININFO", "BIN"),
               shippedImagesFolder().getChildFile ("MAININFO.BIN"));
}

// Ties three things together for each flash region: the built-in digest, what md5sum says of the
// shipped file, and what the loader accepts.
TEST (ApplicationResources, the_built_in_digests_are_md5sum_of_the_shipped_images_and_load_them)
{
    for (int region = 0; region < flashRegionCount; ++region)
    {
        const char* name = flashMap[region].resourceName;
        // Digest and name are taken by the same region index, so byRegion has to keep the order of
        // flashMap.
        const char* digest = ExpectedDigests::byRegion[static_cast<std::size_t> (region)];
        SCOPED_TRACE (name);
        const auto file = shippedImagesFolder().getChildFile (juce::String (name) + ".BIN");
        // Wrapped in std::string so that the text is compared and not the pointer.
        EXPECT_EQ (std::string (digest), md5sumOf (file));
        const ApplicationResourceFiles resources;
        EXPECT_TRUE (MyMacUtility::checkBinaryMD5 (resources, name, digest));

        juce::MemoryBlock block;
        EXPECT_EQ (MyMacUtility::loadBinaryData (resources, name, digest, block, MyMacUtility::maxImageLength),
                   MyMacUtility::loaded);
        EXPECT_EQ (bytesOf (block), bytesOf (file));
    }
}
} // namespace
