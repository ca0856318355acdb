#pragma once

#include <algorithm>
#include <iterator>
#include <string>

// The simulated pedal's options by name, so that a program that passes them on after a word of
// its own (tarq-update --simulated) can tell one given in the wrong place from a mistyped one.
namespace pedaloptions
{
inline constexpr const char* names[] = {
    "--model-code", "--normal-mode", "--echo",  "--noise", "--reply-delay", "--link-speed", "--byte-link",
    "--bridge-model", "--silent",   "--late",  "--status", "--busy",       "--lose",       "--stall",
    "--capture",    "--flash-dump", "--exit-after-update",
};

// Whether the word is one of them, as "--name" or "--name=value".
inline bool isPedalOption (const std::string& word)
{
    const auto name = word.substr (0, word.find ('='));
    return std::find (std::begin (names), std::end (names), name) != std::end (names);
}
} // namespace pedaloptions
