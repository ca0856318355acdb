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
} // namespace console
