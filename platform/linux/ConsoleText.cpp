#include "platform/Console.h"

// A Linux terminal takes UTF-8 as it is.
void console::write (std::FILE* stream, const std::string& text)
{
    if (stream != nullptr)
        std::fwrite (text.data(), 1, text.size(), stream);
}

// A window program started from a terminal writes to it like any other.
void console::tellFromWindowProgram (std::FILE* stream, const std::string& text, const std::string&)
{
    write (stream, text);
    if (stream != nullptr)
        std::fflush (stream);
}
