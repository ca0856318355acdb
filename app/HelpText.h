#pragma once

#include "log/LogFile.h"
#include "platform/SystemWords.h"

#include <cstddef>
#include <string>

// The pieces of the programs' help texts that name this system's own things (platform/
// SystemWords.h), and the wrapping that lets a sentence hold a word of any length.
namespace helptext
{
// The paragraph in lines of at most `width` characters, broken between words, each line ended.
inline std::string wrapped (const std::string& paragraph, std::size_t width = 79)
{
    std::string text, line;
    std::size_t start = 0;
    while (start < paragraph.size())
    {
        auto end = paragraph.find (' ', start);
        if (end == std::string::npos)
            end = paragraph.size();
        const auto word = paragraph.substr (start, end - start);
        if (! line.empty() && line.size() + 1 + word.size() > width)
        {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return line.empty() ? text : text + line + "\n";
}

// "<the log folder>, <how many> kept" in the words of this system.
inline std::string logsKept() { return "the newest " + std::to_string (LogFile::logsKept); }

// What the computer's hold keeps off while the pedal is written, in the words of this system.
inline std::string hold (bool hasWindow) { return wrapped (systemwords::holdHelp (hasWindow)); }

// tarq-updater --help.
inline std::string updaterUsage()
{
    return "Usage: tarq-updater [--no-log] | --help | --version\n"
           "Rewrites the firmware of a Tarq pedal over MIDI, from a window on the desktop.\n"
           + wrapped ("Each run that opens a port or shows a box writes a log to " + systemwords::logFolder() + "; "
                      + logsKept() + " are kept. --no-log writes none. To update from a terminal or a script, use "
                                     "tarq-update.")
           + hold (true);
}
} // namespace helptext
