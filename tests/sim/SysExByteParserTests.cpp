// Finding SysEx messages in a MIDI byte stream, as the pedal's input does at the far end of a
// byte link.

#include "sim/SysExByteParser.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// The rows of the table fill these fields by position, so their order matters. A row may stop
// after its messages; it then expects both counters to be 0 and uses the parser's default bound.
struct ParseCase
{
    // Also becomes the last part of the test's name, where GoogleTest accepts only letters, digits
    // and underscores, and it must differ from row to row.
    const char* name;
    Bytes stream;
    std::vector<Bytes> messages;
    std::size_t abandoned = 0;
    std::size_t tooLong = 0;
    std::size_t maxBytes = pedalsim::SysExByteParser::defaultMaxMessageBytes;
};

// GoogleTest finds this by argument type and shows a failing row by its name instead of dumping
// its bytes.
void PrintTo (const ParseCase& c, std::ostream* os) { *os << c.name; }

struct Parsed
{
    std::vector<Bytes> messages;
    std::size_t abandoned = 0;
    std::size_t tooLong = 0;
};

// Feeds the stream in pieces of the given size; 0 means all at once.
Parsed parse (const ParseCase& c, std::size_t piece)
{
    Parsed out;
    pedalsim::SysExByteParser parser ([&] (const std::uint8_t* m, int n) { out.messages.emplace_back (m, m + n); },
                                      c.maxBytes);
    // Size 0 becomes the length of the stream, so one pass feeds it all. The lower bound of 1
    // keeps the step from being 0. An empty stream never enters the loop, so its parser is fed
    // nothing. Nine bytes in pieces of 5 go in as 5 and then 4.
    const auto step = piece == 0 ? std::max<std::size_t> (c.stream.size(), 1) : piece;
    for (std::size_t i = 0; i < c.stream.size(); i += step)
    {
        // An exact-size copy of each piece, so a read past its end shows under the sanitizer.
        const Bytes chunk (c.stream.begin() + static_cast<long> (i),
                           c.stream.begin() + static_cast<long> (std::min (i + step, c.stream.size())));
        parser.feed (chunk.data(), chunk.size());
    }
    out.abandoned = parser.messagesAbandoned();
    out.tooLong = parser.messagesTooLong();
    // Checked here rather than in the table, so that for each row and each split the parser's own
    // count must agree with the messages it handed on.
    EXPECT_EQ (parser.messagesCompleted(), out.messages.size());
    return out;
}

class SysExParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P (SysExParsing, finds_the_same_messages_however_the_bytes_are_split)
{
    const auto& c = GetParam();
    // Pieces of 1 put a boundary between all neighbouring bytes, so the parser has to carry its
    // state from one feed to the next. The expected messages and counters stay the same for the
    // four sizes.
    for (const std::size_t piece : { std::size_t (0), std::size_t (1), std::size_t (2), std::size_t (5) })
    {
        SCOPED_TRACE ("pieces of " + std::to_string (piece));
        const auto got = parse (c, piece);
        EXPECT_EQ (got.messages, c.messages);
        EXPECT_EQ (got.abandoned, c.abandoned);
        EXPECT_EQ (got.tooLong, c.tooLong);
    }
}

// Numbers after the messages are the abandoned count, the too-long count and the bound. The bound
// includes F0 and F7: with 8, six bytes between them pass, while seven make 9 and the message
// counts as too long. A dropped message that a status then cuts adds nothing to the abandoned
// count, and one that is unfinished when the stream ends is in neither.
INSTANTIATE_TEST_SUITE_P (
    Table, SysExParsing,
    ::testing::Values (
        ParseCase { "one_message", { 0xF0, 0x52, 0x00, 0x65, 0x01, 0xF7 }, { { 0xF0, 0x52, 0x00, 0x65, 0x01, 0xF7 } } },
        ParseCase { "back_to_back", { 0xF0, 0x01, 0xF7, 0xF0, 0x02, 0x03, 0xF7 }, { { 0xF0, 0x01, 0xF7 }, { 0xF0, 0x02, 0x03, 0xF7 } } },
        ParseCase { "empty_sysex", { 0xF0, 0xF7 }, { { 0xF0, 0xF7 } } },
        ParseCase { "real_time_bytes_inside_are_left_out", { 0xF0, 0x01, 0xF8, 0x02, 0xFE, 0xFA, 0x03, 0xFF, 0xF7 },
                    { { 0xF0, 0x01, 0x02, 0x03, 0xF7 } } },
        ParseCase { "real_time_bytes_between_messages", { 0xF8, 0xF0, 0x01, 0xF7, 0xFE }, { { 0xF0, 0x01, 0xF7 } } },
        ParseCase { "a_channel_status_abandons_it", { 0xF0, 0x01, 0x02, 0x90, 0x40, 0x7F, 0xF7, 0xF0, 0x03, 0xF7 },
                    { { 0xF0, 0x03, 0xF7 } }, 1 },
        ParseCase { "a_system_common_status_abandons_it", { 0xF0, 0x01, 0xF3, 0x02, 0xF7 }, {}, 1 },
        // A message cut short, as the sequencer bridge leaves it, gives way to the next one.
        ParseCase { "the_next_F0_abandons_a_message_without_its_F7", { 0xF0, 0x01, 0x02, 0xF0, 0x03, 0xF7 },
                    { { 0xF0, 0x03, 0xF7 } }, 1 },
        ParseCase { "bytes_outside_sysex_are_ignored", { 0x40, 0x41, 0xF7, 0x90, 0x40, 0x7F, 0xF0, 0x05, 0xF7, 0x7F, 0xF7 },
                    { { 0xF0, 0x05, 0xF7 } } },
        ParseCase { "an_unfinished_message_is_not_handed_on", { 0xF0, 0x01, 0x02 }, {} },
        ParseCase { "a_message_as_long_as_the_bound_passes", { 0xF0, 1, 2, 3, 4, 5, 6, 0xF7 },
                    { { 0xF0, 1, 2, 3, 4, 5, 6, 0xF7 } }, 0, 0, 8 },
        ParseCase { "a_longer_message_is_dropped_and_the_next_one_kept", { 0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7, 0xF0, 9, 0xF7 },
                    { { 0xF0, 9, 0xF7 } }, 0, 1, 8 },
        ParseCase { "a_dropped_message_cut_by_a_status_counts_once", { 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0x80, 0xF0, 9, 0xF7 },
                    { { 0xF0, 9, 0xF7 } }, 0, 1, 8 },
        ParseCase { "nothing_at_all", {}, {} }),
    [] (const auto& row) { return std::string (row.param.name); });
} // namespace
