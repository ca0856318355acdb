/*
 * Runs a small state machine whose state lasts between calls to feed(), so a message may be split
 * across chunks at any byte. A message that outgrows the limit is skipped up to its end or the
 * next status byte that cuts it off, and counts once as too long, not also as abandoned.
 */
#include "sim/SysExByteParser.h"

#include <algorithm>

namespace pedalsim
{
namespace
{
constexpr std::uint8_t sysexStart = 0xF0;
constexpr std::uint8_t sysexEnd = 0xF7;
constexpr std::uint8_t firstRealTime = 0xF8;
} // namespace

SysExByteParser::SysExByteParser (Handler h, std::size_t maxMessageBytes)
    : handler (std::move (h)), maxBytes (std::max<std::size_t> (maxMessageBytes, 2))
{
}

void SysExByteParser::abandon()
{
    if (inSysEx && ! overflowed)
        ++abandoned;
    inSysEx = false;
    overflowed = false;
    message.clear();
}

void SysExByteParser::feed (const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
    {
        const auto byte = data[i];
        if (byte >= firstRealTime)
            continue; // real-time bytes interrupt nothing

        if (byte == sysexStart)
        {
            abandon();
            inSysEx = true;
            message.push_back (byte);
            continue;
        }
        if (! inSysEx)
            continue;

        if (byte == sysexEnd)
        {
            if (! overflowed)
            {
                message.push_back (byte);
                ++completed;
                // The pointer leads into the parser's own buffer, cleared right after the call, so
                // a handler that needs the bytes later must copy them.
                if (handler)
                    handler (message.data(), static_cast<int> (message.size()));
            }
            inSysEx = false;
            overflowed = false;
            message.clear();
            continue;
        }
        if (byte >= 0x80)
        {
            abandon();
            continue;
        }
        if (overflowed)
            continue;
        // Room for the closing F7 is kept within the bound.
        if (message.size() + 1 >= maxBytes)
        {
            // With a limit of 5, F0 and three data bytes fit; at size 4 the test 4 + 1 >= 5 holds
            // and a fourth data byte lands here.
            overflowed = true;
            ++tooLong;
            message.clear();
            continue;
        }
        message.push_back (byte);
    }
}
} // namespace pedalsim
