#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The terminal a program's standard streams write to, and the command line it was started with.
namespace console
{
// The program's arguments after its name, in UTF-8. On Windows they are read from the wide
// command line: argv holds them in the ANSI code page, which loses the letters of a path
// outside it.
std::vector<std::string> arguments (int argc, char** argv);

bool isTerminal (std::FILE* stream);

// The width in columns of the terminal the stream writes to; nothing when it is no terminal
// or does not say.
std::optional<int> columns (std::FILE* stream);

// From now on a write whose reader has gone (`tarq-update | head`) fails instead of ending the
// program. Process-wide.
void letWritesToAGoneReaderFail();

// For a program that runs JUCE's GUI but opens no window: from now on nothing in it connects
// to a display, so the end of someone's desktop session cannot end it mid-update.
// Process-wide; call before JUCE starts.
void keepOffTheDisplay();

// Writes UTF-8 text to the stream as this system's terminal shows it: to a Windows console as
// UTF-16 (WriteConsoleW), which it shows whatever its code page; to a file or a pipe, the bytes
// as they are. Whatever the stream holds in its buffer goes first.
void write (std::FILE* stream, const std::string& text);

// For a window program's --help, --version and command-line errors: the text on the stream
// where the program was started from a terminal (on Windows, the console of the program that
// started it, joined for this, or the file or pipe its streams were given), else in a box with
// that title (an error's with the error icon).
void tellFromWindowProgram (std::FILE* stream, const std::string& text, const std::string& title);
} // namespace console
