/*
 * Feeds complete, cut, foreign and null MIDI messages to sysex::readReply and checks the verdict
 * it gives for a particular learnt model code. A table row goes through readExactly, which has the
 * same bytes read from two kinds of memory, and through outcomeOf, which boils the verdict down to
 * a kind and one value that can be compared and printed. Rows of whole messages share one
 * parameterised test. A second one replays a reply at each length from zero upwards, to pin down
 * the length from which it counts.
 */
#include "GuardedBytes.h"

#include "protocol/SysExMessages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using Kind = sysex::ReplyVerdict::Kind;

const char* nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::ignored:          return "ignored";
        case Kind::status:           return "status";
        case Kind::identityAccepted: return "identityAccepted";
        case Kind::identityRefused:  return "identityRefused";
    }
    // Reached only by a value outside the four enumerators. With no default in the switch,
    // compilers can warn when a new enumerator has no case.
    return "?";
}

// What the update thread gets to see: the kind, and the one value that goes with it.
struct Outcome
{
    Kind kind;
    // Stays 0 for refused and ignored replies, so two of those compare equal by kind alone.
    int value = 0; // status byte, or accepted model code

    bool operator== (const Outcome& other) const { return kind == other.kind && value == other.value; }
};

// GoogleTest uses this operator when a comparison fails; without it an Outcome would be printed as
// raw bytes.
std::ostream& operator<< (std::ostream& os, const Outcome& o) { return os << nameOf (o.kind) << " " << o.value; }

// Takes over just the field that belongs to the kind. Whatever a verdict holds in its other field
// is therefore not part of any comparison here.
Outcome outcomeOf (const sysex::ReplyVerdict& v)
{
    switch (v.kind)
    {
        case Kind::status:           return { v.kind, v.statusValue };
        case Kind::identityAccepted: return { v.kind, v.modelCode };
        case Kind::identityRefused:
        case Kind::ignored:          break;
    }
    return { v.kind, 0 };
}

// Reads the message from a copy that ends at an unreadable page, and from a heap block of its
// exact length for sanitizer builds; both must give the same verdict.
Outcome readExactly (const Bytes& message, int deviceId)
{
    const GuardedBytes guarded (message);
    const auto fromGuarded = outcomeOf (sysex::readReply (guarded.data(), guarded.size(), deviceId));

    // An empty message still gives a non-null block of length zero, so this read covers an empty
    // input behind a valid pointer.
    auto heap = std::make_unique<std::uint8_t[]> (message.size());
    std::copy (message.begin(), message.end(), heap.get());
    const auto fromHeap = outcomeOf (sysex::readReply (heap.get(), static_cast<int> (message.size()), deviceId));

    // A mismatch is recorded without leaving the function, so the caller still gets a verdict to
    // compare with its expected one.
    EXPECT_EQ (fromGuarded, fromHeap);
    return fromGuarded;
}

const Outcome ignored { Kind::ignored };
const Outcome refused { Kind::identityRefused };
Outcome status (int value) { return { Kind::status, value }; }
Outcome accepted (int modelCode) { return { Kind::identityAccepted, modelCode }; }

//==============================================================================
struct ReplyCase
{
    const char* name;
    Bytes message;
    // The model code learnt from an earlier identity reply, with 0 for none learnt yet. Despite
    // its name it is not compared with the device number in byte 2 of a message.
    int deviceId;
    Outcome expected;
};

class ReplyReader : public ::testing::TestWithParam<ReplyCase>
{
};

// Runs once per row of the tables below. The lambda at the end of each table turns the row's name
// into part of the test name, so names must be unique within a table and hold only letters, digits
// and underscores.
TEST_P (ReplyReader, givesTheUpdateThreadTheReplysMeaning)
{
    const auto& c = GetParam();
    EXPECT_EQ (readExactly (c.message, c.deviceId), c.expected);
}

// An identity reply: F0 7E device 06 02 manufacturer family-low family-high member(2) version(4) F7.
Bytes identityReply (std::uint8_t modelCode, std::uint8_t deviceNumber = 0x00, std::uint8_t manufacturer = 0x52)
{
    // The model code lands at index 6, the low family byte. The bytes after it are fixed filler
    // that no expected outcome depends on.
    return { 0xF0, 0x7E, deviceNumber, 0x06, 0x02, manufacturer, modelCode, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04,
             0xF7 };
}

// Together the rows show that bytes 1, 3, 4 and 6 decide, while bytes 2 and 5 may vary. 0xE5 is
// 0x65 with the top bit set, so a reader that masked the code to seven bits would wrongly accept
// it. The seven-byte row has no closing F7 and still counts, because the model code is the last
// byte needed.
INSTANTIATE_TEST_SUITE_P (
    Identity, ReplyReader,
    ::testing::Values (
        ReplyCase { "model65IsAccepted", identityReply (0x65), 0, accepted (0x65) },
        ReplyCase { "model62IsAccepted", identityReply (0x62), 0, accepted (0x62) },
        ReplyCase { "deviceNumberAndManufacturerAreNotExamined", identityReply (0x62, 0x7F, 0x11), 0,
                    accepted (0x62) },
        ReplyCase { "theModelCodeAlreadyLearntDoesNotMatter", identityReply (0x65), 0x62, accepted (0x65) },
        ReplyCase { "shortestAcceptedReplyEndsAtTheModelCode", { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x65 }, 0,
                    accepted (0x65) },
        ReplyCase { "otherModelIsRefused", identityReply (0x66), 0, refused },
        ReplyCase { "zeroIsNoAcceptedModel", identityReply (0x00), 0, refused },
        ReplyCase { "modelCodeComparesAllEightBits", identityReply (0xE5), 0, refused },
        ReplyCase { "refusedWhateverModelWasLearnt", identityReply (0x61), 0x65, refused },
        ReplyCase { "wrongSubIdIsIgnored", { 0xF0, 0x7E, 0x00, 0x07, 0x02, 0x52, 0x65, 0xF7 }, 0, ignored },
        ReplyCase { "wrongSubId2IsIgnored", { 0xF0, 0x7E, 0x00, 0x06, 0x03, 0x52, 0x65, 0xF7 }, 0, ignored },
        ReplyCase { "realTimeUniversalIsIgnored", { 0xF0, 0x7F, 0x00, 0x06, 0x02, 0x52, 0x65, 0xF7 }, 0, ignored }),
    [] (const auto& row) { return std::string (row.param.name); });

// A status reply needs 0x52 at index 1, the learnt model at index 3 and 0 at index 4; index 5 is
// the status. 0x0B there gives 11, and 0xFF gives 255, so the full byte range passes. In the
// six-byte row index 5 is the closing F7, which is then taken as status 247.
INSTANTIATE_TEST_SUITE_P (
    Status, ReplyReader,
    ::testing::Values (
        ReplyCase { "successIsStored", { 0xF0, 0x52, 0x00, 0x65, 0x00, 0x00, 0xF7 }, 0x65, status (0) },
        ReplyCase { "notInVersionUpModeIsStored", { 0xF0, 0x52, 0x00, 0x62, 0x00, 0x0B, 0xF7 }, 0x62, status (11) },
        ReplyCase { "status255IsStored", { 0xF0, 0x52, 0x00, 0x65, 0x00, 0xFF, 0xF7 }, 0x65, status (255) },
        ReplyCase { "byte2MayHoldAnything", { 0xF0, 0x52, 0x7F, 0x65, 0x00, 0x05, 0xF7 }, 0x65, status (5) },
        ReplyCase { "trailingBytesAreNotExamined", { 0xF0, 0x52, 0x00, 0x65, 0x00, 0x03, 0x12, 0x34, 0xF7 }, 0x65,
                    status (3) },
        ReplyCase { "beforeAnyIdentityOnlyModelZeroPasses", { 0xF0, 0x52, 0x00, 0x00, 0x00, 0x04, 0xF7 }, 0,
                    status (4) },
        ReplyCase { "sixByteReplyStoresItsClosingByte", { 0xF0, 0x52, 0x00, 0x65, 0x00, 0xF7 }, 0x65, status (0xF7) },
        ReplyCase { "otherModelIsIgnored", { 0xF0, 0x52, 0x00, 0x62, 0x00, 0x00, 0xF7 }, 0x65, ignored },
        ReplyCase { "modelBeforeIdentityIsIgnored", { 0xF0, 0x52, 0x00, 0x65, 0x00, 0x00, 0xF7 }, 0, ignored },
        ReplyCase { "nonZeroFunctionIsIgnored", { 0xF0, 0x52, 0x00, 0x65, 0x03, 0x00, 0xF7 }, 0x65, ignored },
        ReplyCase { "otherManufacturerIsIgnored", { 0xF0, 0x41, 0x00, 0x65, 0x00, 0x00, 0xF7 }, 0x65, ignored }),
    [] (const auto& row) { return std::string (row.param.name); });

// The updater's own requests, as they would come back on an input looped to the output.
INSTANTIATE_TEST_SUITE_P (
    LoopedBackRequests, ReplyReader,
    ::testing::Values (
        ReplyCase { "identityRequest", { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }, 0x65, ignored },
        ReplyCase { "identityRequestBeforeIdentity", { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }, 0, ignored },
        ReplyCase { "versionUp", { 0xF0, 0x52, 0x00, 0x65, 0x01, 0xF7 }, 0x65, ignored },
        ReplyCase { "processed", { 0xF0, 0x52, 0x00, 0x62, 0x04, 0xF7 }, 0x62, ignored },
        ReplyCase { "erase",
                    { 0xF0, 0x52, 0x00, 0x65, 0x0A, 0x00, 0x60, 0x08, 0x00, 0x00, 0x00, 0x20, 0x20, 0x00, 0x00, 0xF7 },
                    0x65, ignored },
        ReplyCase { "codePacket",
                    { 0xF0, 0x52, 0x00, 0x65, 0x02, 0x00, 0x60, 0x08, 0x00, 0x00, 0x03, 0x00, 0x50, 0x01, 0x02, 0x7F,
                      0x55, 0x34, 0x77, 0x7B, 0x0F, 0xF7 },
                    0x65, ignored }),
    [] (const auto& row) { return std::string (row.param.name); });

// The long note-on row differs from the successful status reply only in its first byte, so it
// shows that F0 itself is tested. The rows of zero, one and two bytes end before the later
// positions a reply is recognised by.
INSTANTIATE_TEST_SUITE_P (
    OtherMessages, ReplyReader,
    ::testing::Values (ReplyCase { "noteOn", { 0x90, 0x3C, 0x7F }, 0x65, ignored },
                       ReplyCase { "controlChange", { 0xB0, 0x07, 0x64 }, 0x65, ignored },
                       ReplyCase { "programChange", { 0xC0, 0x52 }, 0x65, ignored },
                       ReplyCase { "noteOnThatLooksLikeAStatusReply", { 0x90, 0x52, 0x00, 0x65, 0x00, 0x00, 0xF7 },
                                   0x65, ignored },
                       ReplyCase { "clock", { 0xF8 }, 0x65, ignored },
                       ReplyCase { "activeSensing", { 0xFE }, 0x65, ignored },
                       ReplyCase { "emptySysEx", { 0xF0, 0xF7 }, 0x65, ignored },
                       ReplyCase { "nothing", {}, 0x65, ignored }),
    [] (const auto& row) { return std::string (row.param.name); });

//==============================================================================
// Every cut of a reply, from no bytes at all to the whole message: a reply too short for a
// test fails it, and nothing past the cut is read (the guard page turns a read into a crash).
struct TruncationCase
{
    const char* name;
    Bytes whole;
    int deviceId;
    // Number of bytes up to and including the one that settles the verdict: 6 for a status at
    // index 5, 7 for a model code at index 6. A number above the size of the message means that no
    // cut may count.
    int shortestThatCounts;
    Outcome whenLongEnough;
};

class TruncatedReply : public ::testing::TestWithParam<TruncationCase>
{
};

TEST_P (TruncatedReply, countsOnlyOnceTheBytesItTestsHaveArrived)
{
    const auto& c = GetParam();
    // The bound is inclusive, so the uncut message is tested as well.
    for (size_t length = 0; length <= c.whole.size(); ++length)
    {
        // Names the failing length in the output, which the row name alone would not tell.
        SCOPED_TRACE (length);
        const Bytes cut (c.whole.begin(), c.whole.begin() + static_cast<long> (length));
        EXPECT_EQ (readExactly (cut, c.deviceId),
                   static_cast<int> (length) >= c.shortestThatCounts ? c.whenLongEnough : ignored);
    }
}

// For the status reply, lengths 0 to 5 must be ignored and 6 to 8 must give 7, so the bytes after
// index 5 change nothing. The looped-back request has 8 bytes and a threshold of 9, so it stays
// ignored even at lengths where a status byte would be present.
INSTANTIATE_TEST_SUITE_P (
    Cuts, TruncatedReply,
    ::testing::Values (
        TruncationCase { "statusReply", { 0xF0, 0x52, 0x00, 0x65, 0x00, 0x07, 0x00, 0xF7 }, 0x65, 6, status (7) },
        TruncationCase { "acceptedIdentity", { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x62, 0xF7 }, 0, 7, accepted (0x62) },
        TruncationCase { "refusedIdentity", { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x31, 0xF7 }, 0, 7, refused },
        TruncationCase { "loopedBackVersionUp", { 0xF0, 0x52, 0x00, 0x65, 0x01, 0xF7, 0x00, 0x00 }, 0x65, 9,
                         ignored }),
    [] (const auto& row) { return std::string (row.param.name); });

// A plain test may share the fixture's name, because the table-driven suites are registered with
// their prefix, as in Identity/ReplyReader.
TEST (ReplyReader, aNullMessageIsIgnored)
{
    EXPECT_EQ (outcomeOf (sysex::readReply (nullptr, 0, 0)), ignored);
    // The length and model code would suit a status reply, so the null pointer itself has to be
    // noticed, not just a length of zero.
    EXPECT_EQ (outcomeOf (sysex::readReply (nullptr, 7, 0x65)), ignored);
}
} // namespace
