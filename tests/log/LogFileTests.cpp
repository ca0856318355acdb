// The log's file: made once there is something to say, its header first, the newest logs of a
// folder kept by the time in their names.

#include "log/LogFile.h"

#include <gtest/gtest.h>

namespace
{
// The header costs a read of the whole program: it is asked for only when a file is made.
TEST (LogFile, lines_written_before_the_start_follow_the_header_and_the_header_is_made_only_for_a_file)
{
    // TemporaryFile only picks an unused path here and creates nothing on disk, so a file at that
    // path later is the log's own work. Its destructor deletes whatever is there.
    const juce::TemporaryFile temporary { ".log" };
    struct Case
    {
        const char* what;
        LogFile::Destination destination;
        // Says whether the header function has to run. It also marks the cases where the log can
        // really be written, so the checks on failure and on content below are derived from it.
        bool headerAsked;
    };
    const Case cases[] = {
        { "a file", LogFile::Destination::file (temporary.getFile()), true },
        { "nowhere", LogFile::Destination::nowhere(), false },
        { "a folder that cannot be made", LogFile::Destination::folder (juce::File ("/dev/null/state")), false },
        { "a file that cannot be opened", LogFile::Destination::file (juce::File ("/nonexistent-folder/a.log")), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The path is shared by the cases, so a file left by an earlier round must not be there
        // when the next one starts.
        temporary.getFile().deleteFile();
        int asked = 0;
        {
            LogFile file ("tarq-update", c.destination);
            // Nothing is open yet, so this line has to be held until the start. The expected
            // content shows it coming out after the header.
            file.line ("early");
            file.startIfNeeded ([&] { ++asked; return std::vector<std::string> { "header" }; });
            // A second start must change nothing: the count stays at 1 and "again" never reaches
            // the file.
            file.startIfNeeded ([&] { ++asked; return std::vector<std::string> { "again" }; });
            file.line ("late");
            file.close();
            // Having no destination is not a failure. The folder and the file that cannot be made
            // give true && true, so a failure is expected; "nowhere" fails the first half and the
            // writable file the second.
            EXPECT_EQ (file.failure().has_value(), c.destination.kind != LogFile::Destination::Kind::none && ! c.headerAsked);
        }
        EXPECT_EQ (asked, c.headerAsked ? 1 : 0);
        if (c.headerAsked)
        {
            EXPECT_EQ (temporary.getFile().loadFileAsString(), "header\nearly\nlate\n");
        }
    }
}

TEST (LogFile, a_failure_names_the_file_with_its_control_characters_escaped)
{
    // The hex escape ends at the dot, which is no hex digit, so the name holds a newline and the
    // single byte 0x1B.
    LogFile file ("tarq-update", LogFile::Destination::file (juce::File ("/nonexistent-folder/a\nb\x1b.log")));
    // An empty header function will do, since the open fails before a header is wanted.
    file.startIfNeeded ({});
    ASSERT_TRUE (file.failure());
    EXPECT_EQ (*file.failure(), "cannot write /nonexistent-folder/a\\nb\\x1b.log: No such file or directory");
}

// Logs of one second are numbered "-2", "-3" ... "-10": newer by number, not by spelling.
TEST (LogNames, pruning_keeps_the_newest_by_the_time_and_number_in_their_names)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto dir = folder.getFile();
    // Oldest first.
    const juce::StringArray names {
        "2026-01-01_23-59-59_tarq-update.log",
        "2026-01-02_00-00-00_tarq-updater.log",
        "2026-01-02_00-00-00_tarq-updater-2.log",
        "2026-01-02_00-00-00_tarq-updater-3.log",
        "2026-01-02_00-00-00_tarq-updater-9.log",
        "2026-01-02_00-00-00_tarq-updater-10.log",
        "2026-01-02_00-00-00_tarq-updater-11.log",
        "2026-01-02_00-00-01_tarq-updater.log",
    };
    // With keep 3 the index must be at least 5, leaving "-10", "-11" and the file of the next
    // second. Sorted by spelling, "-10" would come before "-2" and be deleted while "-9" stayed.
    for (int keep : { 7, 5, 3, 1 })
    {
        // Puts back what the round before pruned, so that each value of keep starts from the full
        // set of eight.
        for (const auto& n : names)
            dir.getChildFile (n).create();
        // Modification times the other way round: they must not decide.
        for (int i = 0; i < names.size(); ++i)
            dir.getChildFile (names[i]).setLastModificationTime (juce::Time (2030, 0, 1, 0, 0) - juce::RelativeTime::hours (i));

        LogFile::pruneFolder (dir, keep);
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ (dir.getChildFile (names[i]).exists(), i >= names.size() - keep) << "keep " << keep << ": " << names[i];
    }
    // The folder still holds the newest log, and TemporaryFile's own delete does not remove a
    // folder with files in it.
    dir.deleteRecursively();
}

TEST (LogNames, sort_by_time_and_the_folder_keeps_the_newest)
{
    // juce::Time counts months from 0, so 11 is December and is written as 12.
    EXPECT_EQ (LogFile::fileNameFor ("tarq-update", juce::Time (2026, 11, 17, 9, 5, 7)),
               "2026-12-17_09-05-07_tarq-update.log");

    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    for (int i = 0; i < 23; ++i)
        folder.getFile().getChildFile ("2026-01-01_00-00-" + juce::String (i).paddedLeft ('0', 2) + "_x.log").create();
    // Near misses: no time at all, a time without seconds, and the wrong extension. Pruning must
    // neither delete them nor count them towards the 20.
    for (const char* other : { "notes.log", "2026-01-01_00-00.log", "2026-01-01_00-00-00_x.txt" })
        folder.getFile().getChildFile (other).create();

    LogFile::pruneFolder (folder.getFile(), 20);
    // Of the seconds 00 to 22 the newest 20 are 03 to 22, so exactly the first three are gone.
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ (folder.getFile().getChildFile ("2026-01-01_00-00-" + juce::String (i).paddedLeft ('0', 2) + "_x.log").exists(), i >= 3) << i;
    for (const char* other : { "notes.log", "2026-01-01_00-00.log", "2026-01-01_00-00-00_x.txt" })
        EXPECT_TRUE (folder.getFile().getChildFile (other).exists()) << other;
    folder.getFile().deleteRecursively();
}
} // namespace
