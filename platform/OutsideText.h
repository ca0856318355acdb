#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Text from outside the program (a device's name, a file name, the bytes a device sent) as it
// may be written to a terminal or a log: no control character reaches a reader raw, so nothing
// written can move the cursor, clear the screen, retitle the window or break a line in two.
namespace outsidetext
{
struct Escaping
{
    // \n and \r written as such rather than as \x0a and \x0d.
    bool namedLineBreaks = false;
    // Quote marks and backslashes: kept, escaped with a backslash (a quoted log field), or as
    // \xNN (a field whose bytes are shown as sent).
    enum class QuoteMarks { kept, backslashed, hex };
    QuoteMarks quoteMarks = QuoteMarks::kept;
    // Anything above DEL as \xNN too: bytes, not text.
    bool asciiOnly = false;
    bool upperCaseHex = false;
};

// Every C0 control, DEL and every C1 control as \xNN.
inline constexpr Escaping terminal {};
// A log line's free text: the same, line breaks named.
inline constexpr Escaping logText { true };
// A log's quoted field: besides, a quote mark or backslash cannot end or bend the field.
inline constexpr Escaping logField { true, Escaping::QuoteMarks::backslashed };
// The bytes of a reply, as the pedal sent them: only printable ASCII other than a quote mark
// or backslash stays.
inline constexpr Escaping replyBytes { false, Escaping::QuoteMarks::hex, true, true };

// A character that every rule keeps as itself, but for quote marks and backslashes.
constexpr bool printableAscii (std::uint32_t c) noexcept { return c >= 0x20 && c < 0x7F; }

juce::String escaped (const juce::String& text, Escaping rules = terminal);
// Each byte taken as one character; a null pointer or a length of 0 or less is nothing.
juce::String escaped (const std::uint8_t* bytes, int length, Escaping rules = replyBytes);
} // namespace outsidetext
