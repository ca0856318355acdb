// Outside text (device names, file names, a reply's bytes) as the terminal and the log get it:
// no character that could act on a terminal, and each rule's own treatment of quote marks,
// line breaks and bytes above ASCII.

#include "platform/OutsideText.h"

#include <gtest/gtest.h>

namespace
{
// One input and the text expected from each of three rules. All three turn control characters into
// visible escapes and keep letters such as é; they differ in line breaks, quote marks and
// backslashes.
struct Case
{
    const char* what;
    const char* text; // UTF-8
    const char* terminal;
    // Line feed and carriage return become \n and \r here, where the terminal form has \x0a and
    // \x0d; a tab is \x09 in both.
    const char* logText;
    // As logText, but a quote mark or backslash also gets a backslash before it, so the text
    // cannot end a quoted field early.
    const char* logField;
};

TEST (OutsideText, control_characters_never_reach_a_reader_raw)
{
    // Some literals are split because a hex escape takes in every hex digit after it: "\x9b2J"
    // unsplit would read 9b2 as one value.
    const Case cases[] = {
        { "plain", "USB MIDI 1", "USB MIDI 1", "USB MIDI 1", "USB MIDI 1" },
        { "ESC: would clear the screen", "Ped\x1b[2Jal", "Ped\\x1b[2Jal", "Ped\\x1b[2Jal", "Ped\\x1b[2Jal" },
        { "would break or overwrite a line", "a\nb\rc\td", "a\\x0ab\\x0dc\\x09d", "a\\nb\\rc\\x09d", "a\\nb\\rc\\x09d" },
        { "DEL", "del\x7f", "del\\x7f", "del\\x7f", "del\\x7f" },
        { "C1 CSI, as UTF-8", "csi\xc2\x9b" "2J", "csi\\x9b2J", "csi\\x9b2J", "csi\\x9b2J" },
        { "letters stay", "P\xc3\xa9" "dale \xe2\x82\xac", "P\xc3\xa9" "dale \xe2\x82\xac", "P\xc3\xa9" "dale \xe2\x82\xac",
          "P\xc3\xa9" "dale \xe2\x82\xac" },
        { "quote marks end a quoted field", "say \"x\\y\"", "say \"x\\y\"", "say \"x\\y\"", "say \\\"x\\\\y\\\"" },
        { "NUL and the last C1", "a\xc2\x9f", "a\\x9f", "a\\x9f", "a\\x9f" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Decoding comes first, so the bytes C2 9B are the single character U+009B and give one
        // escape, \x9b.
        const auto text = juce::String::fromUTF8 (c.text);
        EXPECT_EQ (outsidetext::escaped (text), juce::String::fromUTF8 (c.terminal));
        EXPECT_EQ (outsidetext::escaped (text, outsidetext::logText), juce::String::fromUTF8 (c.logText));
        EXPECT_EQ (outsidetext::escaped (text, outsidetext::logField), juce::String::fromUTF8 (c.logField));
    }
}

TEST (OutsideText, a_replys_bytes_keep_only_printable_ascii)
{
    struct BytesCase
    {
        const char* what;
        // Carries its own length, so a 0x00 can be part of the input.
        std::vector<std::uint8_t> bytes;
        const char* shown;
    };
    // Hex digits are upper case here, lower case in the text rules.
    const BytesCase cases[] = {
        { "a version", { '1', '.', '2', '1' }, "1.21" },
        { "controls, DEL and NUL", { 0x1B, '[', 0x7F, 0x00 }, "\\x1B[\\x7F\\x00" },
        { "quote marks as bytes", { '"', '\\' }, "\\x22\\x5C" },
        { "above ASCII: bytes, not letters", { 0x80, 0x9B, 0xA0, 0xE9, 0xFF }, "\\x80\\x9B\\xA0\\xE9\\xFF" },
        { "nothing", {}, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (outsidetext::escaped (c.bytes.data(), static_cast<int> (c.bytes.size())), c.shown);
    }
    // A null pointer gives empty text even with a length of 4.
    EXPECT_EQ (outsidetext::escaped (nullptr, 4), "");
}
} // namespace
