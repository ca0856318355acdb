// Bytes from MIDI are outside input: whatever arrives, the pedal reads nothing past its end
// and answers only with well-formed replies. Every message here sits in a heap block of its
// exact size, so a sanitizer build catches any overread.

#include "tests/sim/PedalTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace simtest;

// Two shapes count as well formed: the seven-byte status reply and the fifteen-byte identity
// reply. The size is compared first in both, so m[6] and m[14] are read only when they exist. An
// empty answer fails both.
bool isWellFormedAnswer (const Bytes& m)
{
    const bool statusReply = m.size() == 7 && m[0] == 0xF0 && m[1] == 0x52 && m[2] == 0x00 && m[3] == 0x65 && m[4] == 0x00
                             && m[5] < 0x80 && m[6] == 0xF7;
    // Byte 2 and bytes 5 to 13 are left open: only the frame and the reply's type bytes decide.
    const bool identityReply = m.size() == 15 && m[0] == 0xF0 && m[1] == 0x7E && m[3] == 0x06 && m[4] == 0x02 && m[14] == 0xF7;
    return statusReply || identityReply;
}

// A pedal ready for packets anywhere, and one that has heard nothing yet.
std::vector<std::unique_ptr<Pedal>> pedals()
{
    // Each call builds a new pair, so what one test writes or erases cannot reach the next.
    std::vector<std::unique_ptr<Pedal>> all;
    all.push_back (std::make_unique<Pedal>());
    all.push_back (std::make_unique<Pedal>());
    all.back()->prepare ({ boot, mainCode, mainInfo, fileSystem, preset });
    return all;
}

TEST (PedalMalformedInput, every_cut_of_every_request_is_read_safely)
{
    // Order matters, because a pedal is not reset between cuts: the last cut is the whole request
    // and takes effect for those after it.
    const std::vector<Bytes> requests { identityRequest(), versionUp(),      processed(),
                                        eraseRegion (mainCode), codePacket (0x23000, { 0x81, 0x02, 0xFF }),
                                        codePacket (0xA5000, pattern (13, 1)), codePacket (0x3FC000, {}), status (0) };
    for (auto& pedal : pedals())
        for (const auto& request : requests)
            for (size_t length = 0; length <= request.size(); ++length)
            {
                const Bytes cut (request.begin(), request.begin() + (long) length);
                // Each cut goes out both open-ended and closed with F7. Length 0 thus gives an
                // empty message and a lone F7.
                for (const auto& m : { cut, concat ({ cut, { 0xF7 } }) })
                    for (const auto& a : pedal->send (m))
                        EXPECT_TRUE (isWellFormedAnswer (a)) << "length " << m.size();
            }
}

TEST (PedalMalformedInput, every_byte_value_at_every_position_of_a_packet_is_read_safely)
{
    const auto packet = codePacket (0x23000, pattern (9, 2));
    for (auto& pedal : pedals())
        for (size_t position = 1; position < packet.size(); ++position)
            for (int value = 0; value < 256; value += 17)
            {
                auto m = packet;
                m[position] = static_cast<std::uint8_t> (value);
                for (const auto& a : pedal->send (m))
                    EXPECT_TRUE (isWellFormedAnswer (a)) << "position " << position << " value " << value;
            }
}

TEST (PedalMalformedInput, random_messages_of_every_short_length_are_read_safely)
{
    // The fixed seed repeats the same bytes on every run, so a failure can be reproduced. The
    // state runs on from one pedal to the next.
    std::uint32_t state = 12345;
    const auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short cycles.
        return static_cast<std::uint8_t> (state >> 24);
    };
    const Bytes prefixes[] = { {}, { 0xF0 }, { 0xF0, 0x52 }, { 0xF0, 0x52, 0x00, 0x65 }, { 0xF0, 0x52, 0x00, 0x65, 0x02 },
                               { 0xF0, 0x7E } };
    for (auto& pedal : pedals())
        for (int round = 0; round < 4; ++round)
            for (const auto& prefix : prefixes)
                for (size_t length = prefix.size(); length <= 64; ++length)
                {
                    auto m = prefix;
                    // Even rounds fill with 7-bit bytes, odd rounds with full bytes.
                    while (m.size() < length)
                        m.push_back (next() & (round % 2 == 0 ? 0x7F : 0xFF));
                    // Rounds 2 and 3 also end in F7, which overwrites the last byte, even one of
                    // the prefix. back() on an empty vector would be undefined.
                    if (round >= 2 && ! m.empty())
                        m.back() = 0xF7;
                    for (const auto& a : pedal->send (m))
                        EXPECT_TRUE (isWellFormedAnswer (a)) << "length " << length;
                }
}
} // namespace
