/*
 * Spells a digest as text, looking up each half-byte in a digit table.
 */
#include "platform/Md5Digest.h"

juce::String Md5Digest::toHex (const Bytes& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    // Sixteen bytes fill 32 places; the last stays zero and ends the string.
    char text[2 * std::tuple_size<Bytes>::value + 1] {};
    for (std::size_t i = 0; i < digest.size(); ++i)
    {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0x0f];
    }
    return juce::String (text);
}
