#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

// printf into a log line; a line longer than 511 bytes is cut, never overrun.
inline std::string format (const char* pattern, ...) __attribute__ ((format (printf, 1, 2)));
inline std::string format (const char* pattern, ...)
{
    char text[512];
    va_list args;
    va_start (args, pattern);
    std::vsnprintf (text, sizeof (text), pattern, args);
    va_end (args);
    return text;
}
