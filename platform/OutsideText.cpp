/*
 * Rewrites outside text one character at a time for a terminal or a log. Both escaped() overloads
 * pass each character to append(), which alone applies the rules, so text and raw bytes are
 * treated alike.
 */
#include "platform/OutsideText.h"

namespace outsidetext
{
namespace
{
bool isControl (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

void append (juce::String& result, juce::juce_wchar c, const Escaping& rules)
{
    const bool quoteMark = c == '"' || c == '\\';
    // Tested before isControl(), which also matches both line breaks and would turn them into \x0a
    // and \x0d.
    if (rules.namedLineBreaks && (c == '\n' || c == '\r'))
        result << (c == '\n' ? "\\n" : "\\r");
    else if (isControl (c) || (rules.asciiOnly && c > 0x7F)
             || (quoteMark && rules.quoteMarks == Escaping::QuoteMarks::hex))
    {
        // Padded to at least two digits: a tab (9) becomes \x09, while a character above 0xFF
        // takes more.
        const auto hex = juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2);
        result << "\\x" << (rules.upperCaseHex ? hex.toUpperCase() : hex);
    }
    else if (quoteMark && rules.quoteMarks == Escaping::QuoteMarks::backslashed)
        result << "\\" << juce::String::charToString (c);
    else
        result << juce::String::charToString (c);
}
} // namespace

juce::String escaped (const juce::String& text, Escaping rules)
{
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        append (result, p.getAndAdvance(), rules);
    return result;
}

juce::String escaped (const std::uint8_t* bytes, int length, Escaping rules)
{
    juce::String result;
    for (int i = 0; bytes != nullptr && i < length; ++i)
        append (result, static_cast<juce::juce_wchar> (bytes[i]), rules);
    return result;
}
} // namespace outsidetext
