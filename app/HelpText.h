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
} // namespace helptext
