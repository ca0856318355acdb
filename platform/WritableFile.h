#pragma once

#include <cstdio>
#include <memory>
#include <string>

// Files the programs write (logs, captures, flash dumps), made by their full name as the system
// spells it: on Windows through the wide API, so that a folder whose name holds letters outside
// the ANSI code page (a user called "Jürgen日本") is found. The C library's stream on top keeps
// the writing itself as it is everywhere.
namespace writablefile
{
struct CloseStream
{
    void operator() (std::FILE* stream) const noexcept { std::fclose (stream); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

enum class IfExists
{
    fail,   // never over a file made meanwhile, by another copy of the program say
    replace // the file is emptied
};

enum class Content
{
    text, // lines end as the system's own text files do (CR LF on Windows)
    bytes // written as given
};

struct Created
{
    Stream stream;       // null when the file could not be made
    std::string failure; // then the system's reason, in its own words (UTF-8)
};

// `path` in UTF-8, full or relative to the working folder.
Created create (const std::string& path, IfExists ifExists, Content content);
} // namespace writablefile
