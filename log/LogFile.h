#pragma once

#include "platform/WritableFile.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One run's log file: where it goes, made only once the run has something to say, the newest
// logs of a folder kept, every line stamped with the time since the run began, and why the
// file could not be written once it could not. Nothing here can stop an update: a file that
// cannot be written is given up and the lines since are lost.
//
// Not locked: the owner's lock guards every call. Made through the platform's file service (by
// its wide name on Windows) and written with the C library, not with JUCE streams, so that a log
// living in a static can still be closed after JUCE has shut down.
class LogFile final
{
public:
    // A folder of logs (one new file per run, the newest logsKept kept), one given file, or
    // nowhere.
    struct Destination
    {
        enum class Kind { folder, file, none };
        Kind kind = Kind::none;
        juce::File path;

        static Destination stateFolder(); // the system's folder for this user's logs (platform/UserState.h)
        static Destination folder (juce::File f) { return { Kind::folder, std::move (f) }; }
        static Destination file (juce::File f) { return { Kind::file, std::move (f) }; }
        static Destination nowhere() { return {}; }
    };

    static constexpr int logsKept = 20;

    LogFile (juce::String programName, Destination destination);
    ~LogFile();

    // Makes the file, the first time only: the header's lines first, then those written before.
    // The header is asked for only when there is a file to write it to.
    void startIfNeeded (const std::function<std::vector<std::string>()>& header);
    bool hasStarted() const noexcept { return started; }

    // Before the start the line waits for it.
    void line (const std::string& text);
    // Buffered lines reach the disk here: a full disk is found out here, or at the close.
    void flush();
    void close();

    // "+12.345s ": the time since the run began, for the start of a line.
    std::string stamp() const;
    juce::Time startedAt() const noexcept { return startedAtWallClock; }

    // The file written, once there is one.
    juce::File file() const { return writtenFile; }
    // Why the file could not be made or written (the file, and the system's reason), once that
    // has happened. Never set for Destination::nowhere.
    const std::optional<juce::String>& failure() const noexcept { return failedBecause; }

    // The name a new log of that program gets when made at that local time. A second log of
    // the same second gets "-2", "-3" ... before ".log".
    static juce::String fileNameFor (const juce::String& programName, juce::Time when);
    // Deletes the oldest logs in the folder (files named as fileNameFor makes them) beyond keep:
    // oldest by the time in the name, then by that number ("-10" is newer than "-2").
    static void pruneFolder (const juce::File& folder, int keep);

private:
    using Clock = std::chrono::steady_clock;

    void fail (const juce::String& why);
    void failWriting();

    const juce::String programName;
    const Destination destination;
    const Clock::time_point startedAtClock = Clock::now();
    const juce::Time startedAtWallClock = juce::Time::getCurrentTime();

    std::vector<std::string> waiting; // lines before the file exists
    writablefile::Stream out;
    juce::File writtenFile;
    bool started = false;
    std::optional<juce::String> failedBecause;

    JUCE_DECLARE_NON_COPYABLE (LogFile)
};
