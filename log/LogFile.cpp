/*
 * Writes one run's log through a C stream that is made once, on the first startIfNeeded. Until
 * then line() only collects text in memory; the start picks the target, creates it, prunes the
 * folder, and writes the header followed by the collected lines. From then on a null stream is the
 * one sign, shared by line, flush and close, that there is nothing to write to. The first failure
 * is kept as the reason and drops the stream, so callers carry on without checking anything.
 */
#include "log/LogFile.h"

#include "platform/OutsideText.h"
#include "platform/UserState.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

namespace
{
// Pruning deletes what passes here, so other .log files in the folder must fail. The 19 characters
// of the time, an underscore and ".log" make the minimum of 24, which also keeps name[19] within
// the name.
bool looksLikeLogName (const juce::String& name)
{
    // yyyy-mm-dd_hh-mm-ss_ ... .log
    if (name.length() < 24 || ! name.endsWith (".log"))
        return false;
    for (int i = 0; i < 19; ++i)
    {
        const auto c = name[i];
        const bool separator = i == 4 || i == 7 || i == 13 || i == 16;
        // Hyphens at 4, 7, 13 and 16, an underscore at 10, digits elsewhere. Only the shape is
        // checked: a month of 99 passes.
        if (separator ? c != '-' : i == 10 ? c != '_' : ! juce::CharacterFunctions::isDigit (c))
            return false;
    }
    return name[19] == '_';
}

// Where a log (named as looksLikeLogName checks) stands in time: the start time in its name,
// then the number a later log of the same second was given ("-2" ... "-999"; none is 1).
std::tuple<juce::String, int, juce::String> logOrder (const juce::String& name)
{
    const auto stem = name.dropLastCharacters (4);
    // Only a hyphen after the time (index above 19) can start a number. A name ending in
    // "_prog-10.log" gives 10; one ending in "_my-prog.log" gives 1, because "prog" is not digits.
    const auto dash = stem.lastIndexOfChar ('-');
    const auto digits = stem.substring (dash + 1);
    const bool numbered = dash > 19 && digits.isNotEmpty() && digits.length() <= 3 && digits.containsOnly ("0123456789");
    // The time has fixed width and leading zeros, so comparing it as text gives time order. The
    // number is compared as an int, since as text "10" would sort before "2".
    return { name.substring (0, 19), numbered ? digits.getIntValue() : 1, name };
}

// Reads errno, so it must be asked before another library call overwrites the failed call's value.
juce::String systemReason()
{
    return std::strerror (errno);
}
} // namespace

LogFile::Destination LogFile::Destination::stateFolder()
{
    return folder (userstate::logFolder());
}

LogFile::LogFile (juce::String name, Destination d)
    : programName (std::move (name)),
      destination (std::move (d))
{
}

LogFile::~LogFile() = default;

juce::String LogFile::fileNameFor (const juce::String& program, juce::Time when)
{
    return when.formatted ("%Y-%m-%d_%H-%M-%S_") + program + ".log";
}

void LogFile::pruneFolder (const juce::File& folder, int keep)
{
    juce::Array<juce::File> logs;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.log"))
        if (looksLikeLogName (f.getFileName()))
            logs.add (f);
    std::sort (logs.begin(), logs.end(), [] (const juce::File& a, const juce::File& b) {
        return logOrder (a.getFileName()) < logOrder (b.getFileName());
    });
    // The oldest come first: with 23 logs and keep 20, indices 0 to 2 are deleted. With 20 or
    // fewer the bound is not above zero and nothing goes. A log that cannot be deleted is simply
    // left.
    for (int i = 0; i < logs.size() - keep; ++i)
        logs.getReference (i).deleteFile();
}

void LogFile::fail (const juce::String& why)
{
    // The reason holds a path: outside text.
    if (! failedBecause)
        failedBecause = outsidetext::escaped (why, outsidetext::logText);
}

void LogFile::failWriting()
{
    // A full disk or a vanished file: the update goes on without its log.
    fail ("cannot write " + writtenFile.getFullPathName() + ": " + systemReason());
    // Comes after the reason is taken, since closing the stream may change errno. Later lines are
    // then dropped.
    out.reset();
}

std::string LogFile::stamp() const
{
    // Taken from the steady clock, so setting the system time during a run does not bend the
    // times.
    char text[32];
    std::snprintf (text, sizeof (text), "+%.3fs ", std::chrono::duration<double> (Clock::now() - startedAtClock).count());
    return text;
}

void LogFile::startIfNeeded (const std::function<std::vector<std::string>()>& header)
{
    if (started)
        return;
    // Set before the outcome is known: a failed start is not tried again, and the calls to line()
    // below write to the file instead of queueing.
    started = true;

    if (destination.kind == Destination::Kind::none)
    {
        waiting.clear();
        return;
    }

    juce::File target = destination.path;
    if (destination.kind == Destination::Kind::folder)
    {
        const auto& folder = destination.path;
        if (const auto made = folder.createDirectory(); made.failed())
        {
            fail ("cannot make the folder " + folder.getFullPathName() + ": " + made.getErrorMessage());
            waiting.clear();
            return;
        }
        const auto name = fileNameFor (programName, startedAtWallClock);
        target = folder.getChildFile (name);
        // Tries "-2" to "-999" before ".log" until a name is free.
        for (int n = 2; target.exists() && n < 1000; ++n)
            target = folder.getChildFile (name.upToLastOccurrenceOf (".log", false, false) + "-" + juce::String (n) + ".log");
    }

    // A new log never goes over one of the same second made meanwhile by another copy of the
    // program; a file the user named is written afresh.
    auto made = writablefile::create (target.getFullPathName().toStdString(),
                                      destination.kind == Destination::Kind::folder ? writablefile::IfExists::fail
                                                                                    : writablefile::IfExists::replace,
                                      writablefile::Content::text);
    if (made.stream == nullptr)
    {
        fail ("cannot write " + target.getFullPathName() + ": " + juce::String::fromUTF8 (made.failure.c_str()));
        waiting.clear();
        return;
    }
    out = std::move (made.stream);
    writtenFile = target;
    // Runs once the new file exists, so that it counts among the logs kept.
    if (destination.kind == Destination::Kind::folder)
        pruneFolder (destination.path, logsKept);

    auto earlier = std::move (waiting);
    waiting.clear();
    if (header)
        for (const auto& l : header())
            line (l);
    for (const auto& l : earlier)
        line (l);
    flush();
}

void LogFile::line (const std::string& text)
{
    if (! started)
    {
        waiting.push_back (text);
        return;
    }
    if (out == nullptr)
        return;
    // The stream is buffered, so a write that cannot reach the disk may succeed here and fail only
    // in flush or close.
    if (std::fputs (text.c_str(), out.get()) < 0 || std::fputc ('\n', out.get()) == EOF)
        failWriting();
}

void LogFile::flush()
{
    if (out != nullptr && std::fflush (out.get()) != 0)
        failWriting();
}

void LogFile::close()
{
    // release() leaves the stream null before fclose, so it cannot be closed twice. fclose writes
    // out the remaining buffer, which is why its result counts as a write failure.
    if (out != nullptr && std::fclose (out.release()) != 0)
        fail ("cannot write " + writtenFile.getFullPathName() + ": " + systemReason());
}
