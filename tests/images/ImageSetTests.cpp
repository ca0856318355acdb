// The panel's start-up: the five images loaded in order, a box for each one that fails, and
// "Execute" refusing to start without all five.

#include "engine/UpdateObserver.h"
#include "platform/Md5Digest.h"
#include "panel/MainComponent.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "tests/images/ImageTestSupport.h"
#include "tests/support/MainComponentProbe.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace
{
// Builds a MainComponent over a temporary copy of the shipped images and compares its boxes, image
// blocks, read logs and byte total with what was done to that copy. StartUpFixture holds the
// folder, the in-memory ports and the recorders, and a test damages files or sets trouble on them
// first. Loading happens while the panel is constructed, so anything arranged later comes too late
// for it. The position of a row in imageRows is at once the load order and the meaning of the
// indices in the cases. The last suite goes on to press "Execute" after one image has failed.
struct ImageRow
{
    // Also the key of this image in TroubledFolder's trouble and logs maps.
    const char* fileName;
    // The spelling the boxes use, as in "Invalid MainInfo file."; the observer is given "MAININFO"
    // instead.
    const char* word;
    // Pointers to the probe's methods let one loop check five differently named images; they are
    // called as (probe.*row.block)().
    juce::MemoryBlock& (MainComponentProbe::*block)();
    bool (MainComponentProbe::*ready)() const;
    // The longest file accepted, inclusive: MAININFO may have 0x1000 = 4096 bytes, and 4097 are
    // refused.
    std::size_t regionSize;
};

// Load order.
const std::array<ImageRow, 5> imageRows { {
    { "BOOT.BIN", "Boot", &MainComponentProbe::bootImage, &MainComponentProbe::bootReady, 0x23000 },
    { "FS.BIN", "FS", &MainComponentProbe::fsImage, &MainComponentProbe::fsReady, 0x315000 },
    { "MAIN.BIN", "Main", &MainComponentProbe::mainImage, &MainComponentProbe::mainReady, 0x81000 },
    { "MAININFO.BIN", "MainInfo", &MainComponentProbe::mainInfoImage, &MainComponentProbe::mainInfoReady, 0x1000 },
    { "PRESET.BIN", "Preset", &MainComponentProbe::presetImage, &MainComponentProbe::presetReady, 0x4000 },
} };

// Positions in imageRows, so the two must keep the same order: fs is 1 because FS.BIN is the
// second row. The enum is unscoped, which lets its values go into vectors of int and be compared
// with loop counters.
enum Index { boot, fs, mainCode, mainInfo, preset };

// Members are initialised in the order they are declared: files needs the folder of temp, and
// services is put together from the five objects above it, so it stays last.
struct StartUpFixture
{
    // Leaves a complete, good set of images and one port in each direction; no panel exists yet,
    // so a test can still spoil the files.
    StartUpFixture()
    {
        // The helper's ASSERT_TRUE returns only from the helper: a failed copy is recorded as a
        // failure, but the constructor runs on.
        copyShippedImagesTo (temp.get());
        midi.addInputDevice ("Pedal In");
        midi.addOutputDevice ("Pedal Out", nullptr);
    }

    // Call it after the files are arranged, since the images are read and the boxes shown before
    // this returns.
    std::unique_ptr<MainComponent> makePanel() { return std::make_unique<MainComponent> (services); }

    TempFolder temp;
    TroubledFolder files { temp.get() };
    InMemoryMidiPortLayer midi;
    RecordingMessageBoxes boxes;
    CountingPollSleeper poll;
    IgnoredUpdates followers;
    UpdaterServices services { midi, boxes, poll, files, followers };
};

// ---------------------------------------------------------------------------------------------
struct StartUpCase
{
    std::string description;
    // Runs on the finished fixture, before the panel is built.
    std::function<void (StartUpFixture&)> arrange;
    // Message texts in load order; the test wraps them with errorBox before it compares.
    std::vector<juce::String> expectedBoxes;
    std::vector<int> failedImages; // indices into imageRows
    // An index listed here belongs in failedImages too, because the test expects an image absent
    // from that list to have loaded.
    std::vector<int> unreadImages {}; // refused without a byte of them read
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartUpCase; a failing case is then named by its description.
void PrintTo (const StartUpCase& c, std::ostream* os) { *os << c.description; }

// GoogleTest makes a new object for each case, so folder, logs and boxes start fresh every time.
struct StartUp : public StartUpFixture, public ::testing::TestWithParam<StartUpCase>
{
};

// Applies the case's damage, builds the panel, then walks the five rows: a failed image must be
// not ready and empty, another must be ready and equal to the shipped file.
TEST_P (StartUp, shows_a_box_per_failed_image_in_load_order_and_loads_the_rest_exactly)
{
    const auto& c = GetParam();
    c.arrange (*this);

    auto panel = makePanel();
    MainComponentProbe probe (*panel);

    std::vector<RecordedBox> expectedBoxes;
    for (const auto& message : c.expectedBoxes)
        expectedBoxes.push_back (errorBox (message));
    // Comparing whole lists also catches an extra box, a lost one or a wrong order.
    EXPECT_EQ (boxes.boxes(), expectedBoxes);

    // Sums only the images that loaded; with all five gone the label has to read "0/0".
    std::int64_t expectedTotal = 0;
    for (int i = 0; i < 5; ++i)
    {
        const auto& row = imageRows[static_cast<size_t> (i)];
        SCOPED_TRACE (row.fileName);
        const bool failed = std::find (c.failedImages.begin(), c.failedImages.end(), i) != c.failedImages.end();
        EXPECT_EQ ((probe.*row.ready)(), ! failed);

        const auto& block = (probe.*row.block)();
        if (failed)
        {
            EXPECT_EQ (block.getSize(), 0u);
        }
        else
        {
            // Compared with the shipped file, not the one in temp: in the cases where FS is
            // replaced or grows, the file in temp no longer holds the bytes that were loaded.
            EXPECT_EQ (bytesOf (block), bytesOf (shippedImagesFolder().getChildFile (row.fileName)));
            // A digest pass followed by a second pass for loading would count twice the image's
            // size here.
            EXPECT_EQ (files.logs[row.fileName].bytesRead, block.getSize()) << "each image is read once";
            expectedTotal += static_cast<std::int64_t> (block.getSize());
        }
    }

    EXPECT_EQ (probe.totalBytes(), expectedTotal);
    EXPECT_EQ (probe.progressLabel().getText(), "0/" + juce::String (expectedTotal));

    for (const auto i : c.unreadImages)
    {
        const auto* name = imageRows[static_cast<size_t> (i)].fileName;
        EXPECT_EQ (files.logs[name].bytesRead, 0u) << name;
        // Stricter than the byte count: a read that was tried and gave nothing still leaves an
        // entry in reads.
        EXPECT_TRUE (files.logs[name].reads.empty()) << name;
    }
}

// Fourteen cases written out, then three for each image in the loop below, 29 in all.
std::vector<StartUpCase> startUpCases()
{
    // Returns an action for later, not a deletion now. It keeps just the pointer, which is enough
    // because the names are string literals.
    auto remove = [] (const char* name) {
        return [name] (StartUpFixture& f) { ASSERT_TRUE (f.temp.file (name).deleteFile()); };
    };
    // Adding 1 always changes the byte, 255 wrapping to 0, and leaves the length alone, so it is
    // the digest that fails and not the size limit.
    auto changeOneByte = [] (const char* name, std::size_t at) {
        return [name, at] (StartUpFixture& f) {
            auto bytes = bytesOf (f.temp.file (name));
            // Stops a position past the end before it is used as an index.
            ASSERT_LT (at, bytes.size());
            bytes[at] = static_cast<std::uint8_t> (bytes[at] + 1);
            writeBytes (f.temp.file (name), bytes);
        };
    };

    std::vector<StartUpCase> cases {
        { "all five good", [] (StartUpFixture&) {}, {}, {} },
        { "all five missing",
          [] (StartUpFixture& f) {
              for (const auto& row : imageRows)
                  ASSERT_TRUE (f.temp.file (row.fileName).deleteFile());
          },
          { "Boot file doesn't exist.", "FS file doesn't exist.", "Main file doesn't exist.",
            "MainInfo file doesn't exist.", "Preset file doesn't exist." },
          { boot, fs, mainCode, mainInfo, preset } },
        { "one changed byte in PRESET", changeOneByte ("PRESET.BIN", 12287), { "Invalid Preset file." }, { preset } },
        { "one changed byte in the label of BOOT", changeOneByte ("BOOT.BIN", 0), { "Invalid Boot file." }, { boot } },
        { "one changed byte in the third chunk of FS", changeOneByte ("FS.BIN", 2 * 1048576 + 7),
          { "Invalid FS file." }, { fs } },
        { "MAIN missing and MAININFO damaged",
          [=] (StartUpFixture& f) {
              // The [=] copies both helper lambdas into the case, which runs after this function
              // and its locals are gone. The two images fail for different reasons, so their boxes
              // are worded differently.
              remove ("MAIN.BIN") (f);
              changeOneByte ("MAININFO.BIN", 100) (f);
          },
          { "Main file doesn't exist.", "Invalid MainInfo file." }, { mainCode, mainInfo } },
        { "a directory named FS.BIN",
          [] (StartUpFixture& f) {
              // The regular file has to go first, as a directory cannot take a name in use.
              ASSERT_TRUE (f.temp.file ("FS.BIN").deleteFile());
              ASSERT_TRUE (f.temp.file ("FS.BIN").createDirectory());
          },
          { "FS file doesn't exist." }, { fs } },
        { "a link to nowhere named MAIN.BIN",
          [] (StartUpFixture& f) {
              // The link's target, elsewhere.BIN, is never created, so following the link leads to
              // no file.
              ASSERT_TRUE (f.temp.file ("MAIN.BIN").deleteFile());
              ASSERT_TRUE (makeSymlink (f.temp.file ("elsewhere.BIN"), f.temp.file ("MAIN.BIN")));
          },
          { "Main file doesn't exist." }, { mainCode } },
        { "FS cannot be opened for reading",
          [] (StartUpFixture& f) { f.files.trouble["FS.BIN"].cannotOpen = true; }, { "Invalid FS file." }, { fs } },
        { "FS is shortened while it is read",
          [] (StartUpFixture& f) { f.files.trouble["FS.BIN"].endsAt = 1048576 + 4096; }, { "Failed to load FS file." },
          { fs } },
        { "every read of MAININFO fails",
          [] (StartUpFixture& f) { f.files.trouble["MAININFO.BIN"].readFails = true; },
          { "Failed to load MainInfo file." }, { mainInfo } },
        { "FS replaced by another program once it has been read",
          [] (StartUpFixture& f) {
              // The altered copy is written when the reader is closed, after the last read. No box
              // is expected, since the panel keeps the bytes it read and digested.
              auto bytes = bytesOf (f.temp.file ("FS.BIN"));
              bytes[1000] ^= 0x10;
              f.files.trouble["FS.BIN"].replacedOnClose = bytes;
          },
          {}, {} },
        { "FS grows while it is read",
          [] (StartUpFixture& f) { f.files.trouble["FS.BIN"].appendedAfterFirstRead = patternedBytes (5000); }, {}, {} },
        // Sparse: takes no room on disk, and reading it would take a minute of zeros.
        { "BOOT replaced by a 20 GiB sparse file",
          [] (StartUpFixture& f) {
              // The 64-bit operand matters: 20 << 30 is 21474836480, more than a 32-bit int holds.
              // BOOT's region is 0x23000 = 143360 bytes, so the length alone refuses the file.
              ASSERT_EQ (::truncate (f.temp.file ("BOOT.BIN").getFullPathName().toRawUTF8(), std::int64_t (20) << 30), 0);
          },
          { "Boot file is too large." }, { boot }, { boot } },
    };

    for (int i = 0; i < 5; ++i)
    {
        const auto& row = imageRows[static_cast<size_t> (i)];
        // The three cases pushed here differ in how far loading gets: no file, a file refused by
        // its length, and a file read whole and refused by its digest.
        cases.push_back ({ std::string (row.fileName) + " missing", remove (row.fileName),
                           { juce::String (row.word) + " file doesn't exist." }, { i } });
        // The limit is the region's size, judged from the file's length: one byte more is
        // refused unread, exactly the region's size is read and checked like any image.
        cases.push_back ({ std::string (row.fileName) + " one byte longer than its region",
                           [row] (StartUpFixture& f) { writeBytes (f.temp.file (row.fileName), patternedBytes (row.regionSize + 1)); },
                           { juce::String (row.word) + " file is too large." }, { i }, { i } });
        // The second list stays empty here, because a file exactly as long as its region has to be
        // read before it is refused.
        cases.push_back ({ std::string (row.fileName) + " exactly as long as its region, other content",
                           [row] (StartUpFixture& f) { writeBytes (f.temp.file (row.fileName), patternedBytes (row.regionSize)); },
                           { "Invalid " + juce::String (row.word) + " file." }, { i }, {} });
    }
    return cases;
}

// Cases are numbered from 0 in the order of the vector, so one put in the middle shifts the
// numbers of those after it.
INSTANTIATE_TEST_SUITE_P (Folders, StartUp, ::testing::ValuesIn (startUpCases()));

// ---------------------------------------------------------------------------------------------
struct PlainStartUp : public StartUpFixture, public ::testing::Test
{
};

// Each image's limit is its own region's size, all five at once: a file as long as its region
// is read whole (and refused for its content), one byte more is refused unread.
TEST_F (PlainStartUp, uses_the_regions_of_the_device_description_for_the_size_limit)
{
    // Both values are spelled as std::size_t so that the braced list has a single element type.
    for (const std::size_t extra : { std::size_t { 0 }, std::size_t { 1 } })
    {
        SCOPED_TRACE (extra == 0 ? "as long as the region" : "one byte longer");
        // A folder and log of its own for each pass: byte counts start at zero, and the fixture's
        // good copies are not used.
        TempFolder folder;
        TroubledFolder images { folder.get() };
        for (const auto& row : imageRows)
            writeBytes (folder.file (row.fileName), patternedBytes (row.regionSize + extra));
        RecordingMessageBoxes shown;
        MainComponent panel ({ midi, shown, poll, images, followers });
        MainComponentProbe probe (panel);

        std::vector<RecordedBox> expected;
        for (const auto& row : imageRows)
        {
            SCOPED_TRACE (row.fileName);
            expected.push_back (errorBox (extra == 0 ? "Invalid " + juce::String (row.word) + " file."
                                                     : juce::String (row.word) + " file is too large."));
            // For FS the first pass must count 0x315000 = 3231744 bytes, the second none.
            EXPECT_EQ (images.logs[row.fileName].bytesRead, extra == 0 ? row.regionSize : 0u);
            EXPECT_FALSE ((probe.*row.ready)());
        }
        EXPECT_EQ (shown.boxes(), expected);
    }
}

// Whoever records the run learns each image's check with the digest of the bytes actually read,
// so a log can say what a damaged image holds.
TEST_F (PlainStartUp, the_observer_hears_each_check_with_the_digest_of_the_bytes_read)
{
    // One call of imageChecked, kept so that it can be examined once the panel is built.
    struct Check
    {
        juce::String name, expected, actual;
        bool matched;
    };
    // Has to override the other callbacks as well, but only imageChecked records anything. It is
    // declared before the panel and so outlives it.
    struct Recorder final : public UpdateObserver
    {
        void phaseStarted (UpdatePhase, int) override {}
        void progressed (std::int32_t, std::int32_t) override {}
        void packetSent (std::uint32_t, int) override {}
        void waitBegan (const UpdateWait&) override {}
        void outcomeReported (UpdateOutcome, const juce::String&) override {}
        void requestRefused (UpdatePhase, int) override {}
        void identityRefused (int) override {}
        void imageChecked (const juce::String& name, const juce::String& expected, const juce::String& actual,
                           bool matched) override
        {
            checks.push_back ({ name, expected, actual, matched });
        }
        std::vector<Check> checks;
    } recorder;

    // MAIN with one byte changed, FS gone.
    juce::MemoryBlock main;
    ASSERT_TRUE (temp.file ("MAIN.BIN").loadFileAsData (main));
    // Flipping a bit keeps the length, so MAIN is read whole and fails on its digest.
    static_cast<char*> (main.getData())[100] ^= 0x01;
    ASSERT_TRUE (temp.file ("MAIN.BIN").replaceWithData (main.getData(), main.getSize()));
    ASSERT_TRUE (temp.file ("FS.BIN").deleteFile());
    Md5Digest md5;
    // Digests the very buffer written to the file, which gives an expected value that does not
    // depend on the panel's own reading.
    ASSERT_TRUE (md5.add (main.getData(), main.getSize()));
    const auto damagedDigest = Md5Digest::toHex (*md5.finish());

    MainComponent panel ({ midi, boxes, poll, files, recorder });

    // FS is gone but still has to be reported, hence five; the indexing below relies on that
    // number.
    ASSERT_EQ (recorder.checks.size(), 5u);
    const char* names[] = { "BOOT", "FS", "MAIN", "MAININFO", "PRESET" };
    for (size_t i = 0; i < 5; ++i)
    {
        const auto& check = recorder.checks[i];
        EXPECT_EQ (check.name, names[i]);
        // An MD5 digest is 16 bytes, 32 hex digits. The expected one is told even for the image
        // that is gone.
        EXPECT_EQ (check.expected.length(), 32) << names[i];
        if (i == fs)
        {
            EXPECT_FALSE (check.matched);
            EXPECT_EQ (check.actual, juce::String()) << "a missing image has no digest";
        }
        else if (i == mainCode)
        {
            EXPECT_FALSE (check.matched);
            EXPECT_EQ (check.actual, damagedDigest);
        }
        else
        {
            EXPECT_TRUE (check.matched) << names[i];
            EXPECT_EQ (check.actual, check.expected) << names[i];
        }
    }
}

// Records at every box which files had been opened by then; showing the boxes together at the end
// would put five names into the first record.
TEST_F (PlainStartUp, each_box_is_shown_before_the_next_image_is_looked_at)
{
    // openForReading notes the name before it gives up, so a file that cannot be opened fails its
    // image and still appears in openOrder.
    for (const auto& row : imageRows)
        files.trouble[row.fileName].cannotOpen = true;

    std::vector<std::vector<juce::String>> openedAtEachBox;
    // Stores a copy of the list as it stands at that moment, and must be set before the panel is
    // built.
    boxes.setOnShow ([this, &openedAtEachBox] { openedAtEachBox.push_back (files.openOrder); });

    auto panel = makePanel();

    ASSERT_EQ (openedAtEachBox.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        std::vector<juce::String> expected;
        // Box i may have seen i + 1 names: at box 2 they are BOOT.BIN, FS.BIN and MAIN.BIN.
        for (size_t j = 0; j <= i; ++j)
            expected.push_back (imageRows[j].fileName);
        EXPECT_EQ (openedAtEachBox[i], expected) << "box " << i;
    }
}

// Puts the lost image back before the rescan, so loading again would show as a ready PRESET, a
// larger total or a filled block.
TEST_F (PlainStartUp, a_rescan_leaves_the_images_and_the_total_alone)
{
    ASSERT_TRUE (temp.file ("PRESET.BIN").deleteFile());
    auto panel = makePanel();
    MainComponentProbe probe (*panel);
    const auto total = probe.totalBytes();

    copyShippedImagesTo (temp.get());
    midi.addInputDevice ("Second In");
    // Calls the handler directly, so no message loop has to run.
    panel->buttonClicked (&probe.rescanButton());

    EXPECT_FALSE (probe.presetReady());
    EXPECT_EQ (probe.presetImage().getSize(), 0u);
    EXPECT_EQ (probe.totalBytes(), total);
    // The one box is PRESET's from start-up; the rescan adds none.
    EXPECT_EQ (boxes.boxes().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// "Execute" with an image that did not load.

struct RefusalCase
{
    const char* description;
    // Has to make exactly one image fail, as the box counts in the test start from one.
    std::function<void (StartUpFixture&)> arrange;
};

void PrintTo (const RefusalCase& c, std::ostream* os) { *os << c.description; }

struct ExecuteRefusal : public StartUpFixture, public ::testing::TestWithParam<RefusalCase>
{
};

// Presses "Execute" twice on a panel with one failed image and checks after each press that
// nothing but a box has come of it.
TEST_P (ExecuteRefusal, shows_the_load_failure_box_opens_no_port_and_changes_no_control)
{
    GetParam().arrange (*this);
    auto panel = makePanel();
    MainComponentProbe probe (*panel);
    ASSERT_EQ (boxes.boxes().size(), 1u);

    std::vector<bool> enabledBefore;
    for (auto* control : probe.updateControls())
        enabledBefore.push_back (control->isEnabled());
    // The button is enabled although an image failed, so the refusal comes from the click handler
    // and not from a disabled control.
    ASSERT_TRUE (probe.executeButton().isEnabled());

    // The second press shows that a refusal leaves the panel able to refuse again: two boxes after
    // the first press, three after the second.
    for (int press = 1; press <= 2; ++press)
    {
        panel->buttonClicked (&probe.executeButton());

        const auto shown = boxes.boxes();
        ASSERT_EQ (shown.size(), static_cast<size_t> (1 + press));
        EXPECT_EQ (shown.back(), errorBox ("Failed to load binary file."));
        EXPECT_EQ (midi.openInputPorts(), 0);
        EXPECT_EQ (midi.openOutputPorts(), 0);
        EXPECT_FALSE (probe.inputOpen());
        EXPECT_FALSE (probe.outputOpen());
        EXPECT_FALSE (panel->isThreadRunning());

        std::vector<bool> enabledAfter;
        for (auto* control : probe.updateControls())
            enabledAfter.push_back (control->isEnabled());
        // Compared with the state before the first press, so a change made by either press shows.
        EXPECT_EQ (enabledAfter, enabledBefore);
    }
}

// One case for each way an image can fail before its bytes are accepted: absent, damaged, too
// long, not openable. Their start-up boxes differ, the box for "Execute" does not.
INSTANTIATE_TEST_SUITE_P (
    FailedImages, ExecuteRefusal,
    ::testing::Values (
        RefusalCase { "BOOT missing", [] (StartUpFixture& f) { ASSERT_TRUE (f.temp.file ("BOOT.BIN").deleteFile()); } },
        RefusalCase { "PRESET damaged",
                      [] (StartUpFixture& f) {
                          auto bytes = bytesOf (f.temp.file ("PRESET.BIN"));
                          bytes[5] ^= 0x80;
                          writeBytes (f.temp.file ("PRESET.BIN"), bytes);
                      } },
        RefusalCase { "MAININFO too large for its region",
                      [] (StartUpFixture& f) { writeBytes (f.temp.file ("MAININFO.BIN"), patternedBytes (0x1001)); } },
        RefusalCase { "FS cannot be opened", [] (StartUpFixture& f) { f.files.trouble["FS.BIN"].cannotOpen = true; } }));
} // namespace
