/*
 * Checks that sysex::readRequest recovers the kind and fields of an update request from its body,
 * the bytes between F0 and F7. Table rows give hand-written bodies with their expected fields, and
 * the same rows are replayed at shorter lengths to catch reads past the end. A last test runs
 * random values through the builders and back through the reader, so the two sides have to agree
 * on the layout. These reads go through readGuarded, except for the null body.
 */
#include "GuardedBytes.h"

#include "protocol/DeviceFirmData.h"
#include "protocol/SysExMessages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using Kind = sysex::RequestFields::Kind;

const char* nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::identity:   return "identity";
        case Kind::versionUp:  return "versionUp";
        case Kind::erase:      return "erase";
        case Kind::codePacket: return "codePacket";
        case Kind::processed:  return "processed";
        case Kind::unknown:    return "unknown";
    }
    // Different from "unknown", which is a regular answer of the reader; this one marks a value
    // outside the enumeration.
    return "?";
}

struct Fields
{
    Kind kind;
    // Stays 0 when the four-byte header is missing or names another maker. A body with a good
    // header but an unknown function, or one cut too short, still reports its model code.
    int modelCode = 0;
    std::uint32_t address = 0;
    // Filled for an erase only; a code packet leaves it 0 and reports dataLength instead.
    std::uint32_t size = 0;
    // The length the packet declares, not a count of the bytes present.
    int dataLength = 0;

    bool operator== (const Fields& o) const
    {
        return kind == o.kind && modelCode == o.modelCode && address == o.address && size == o.size
               && dataLength == o.dataLength;
    }
};

std::ostream& operator<< (std::ostream& os, const Fields& f)
{
    return os << nameOf (f.kind) << " model " << f.modelCode << " address " << f.address << " size " << f.size
              << " data " << f.dataLength;
}

// Read from a copy that ends at an unreadable page: a byte read past the body faults.
Fields readGuarded (const Bytes& body)
{
    const GuardedBytes guarded (body);
    const auto r = sysex::readRequest (guarded.data(), guarded.size());
    // Five plain values leave here, so nothing refers to the guarded copy, which is destroyed on
    // return.
    return { r.kind, r.modelCode, r.address, r.size, r.dataLength };
}

struct RequestCase
{
    const char* name;
    Bytes body;
    Fields expected;
};

class RequestReader : public ::testing::TestWithParam<RequestCase>
{
};

TEST_P (RequestReader, readsTheFieldsItsLengthHolds)
{
    EXPECT_EQ (readGuarded (GetParam().body), GetParam().expected);
}

// There is no expectation on the result: the test fails by a fault at the guard page. The full
// length is left out because the test above reads it, and the empty row makes no pass at all.
TEST_P (RequestReader, readsEveryShorterCutWithinItsLength)
{
    const auto& body = GetParam().body;
    for (size_t length = 0; length < body.size(); ++length)
        readGuarded (Bytes (body.begin(), body.begin() + static_cast<long> (length)));
}

// Addresses and sizes are five septets, lowest first: 00 60 08 gives 0x60 * 128 + 0x08 * 16384 =
// 0x23000. An erase needs 4 + 5 + 5 = 14 bytes, so 13 give unknown. A packet is recognised from 4
// + 5 + 2 = 11 bytes, even with its data and CRC absent; its length 00 20 is 0x20 * 128 = 4096.
// The identity request must match in full, so an extra byte makes it unknown.
INSTANTIATE_TEST_SUITE_P (
    Bodies, RequestReader,
    ::testing::Values (
        RequestCase { "identity", { 0x7E, 0x00, 0x06, 0x01 }, { Kind::identity } },
        RequestCase { "identityToAllCallIsNotTheUpdaters", { 0x7E, 0x7F, 0x06, 0x01 }, { Kind::unknown } },
        RequestCase { "identityWithAnExtraByte", { 0x7E, 0x00, 0x06, 0x01, 0x00 }, { Kind::unknown } },
        RequestCase { "versionUp", { 0x52, 0x00, 0x65, 0x01 }, { Kind::versionUp, 0x65 } },
        RequestCase { "processed", { 0x52, 0x00, 0x62, 0x04 }, { Kind::processed, 0x62 } },
        RequestCase { "eraseOfMain",
                      { 0x52, 0x00, 0x65, 0x0A, 0x00, 0x60, 0x08, 0x00, 0x00, 0x00, 0x20, 0x20, 0x00, 0x00 },
                      { Kind::erase, 0x65, 0x23000, 0x81000 } },
        RequestCase { "eraseOfPreset",
                      { 0x52, 0x00, 0x62, 0x0A, 0x00, 0x00, 0x7F, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00 },
                      { Kind::erase, 0x62, 0x3FC000, 0x4000 } },
        RequestCase { "eraseOneSeptetShortKeepsItsModelCode",
                      { 0x52, 0x00, 0x65, 0x0A, 0x00, 0x60, 0x08, 0x00, 0x00, 0x00, 0x20, 0x20, 0x00 },
                      { Kind::unknown, 0x65 } },
        RequestCase { "packetOfThreeBytes",
                      { 0x52, 0x00, 0x65, 0x02, 0x00, 0x60, 0x08, 0x00, 0x00, 0x03, 0x00, 0x50, 0x01, 0x02, 0x7F, 0x55,
                        0x34, 0x77, 0x7B, 0x0F },
                      { Kind::codePacket, 0x65, 0x23000, 0, 3 } },
        RequestCase { "emptyPacketAtPreset",
                      { 0x52, 0x00, 0x62, 0x02, 0x00, 0x00, 0x7F, 0x01, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x0F },
                      { Kind::codePacket, 0x62, 0x3FC000, 0, 0 } },
        RequestCase { "packetLengthIsReadWithoutItsData",
                      { 0x52, 0x00, 0x65, 0x02, 0x00, 0x20, 0x29, 0x00, 0x00, 0x00, 0x20 },
                      { Kind::codePacket, 0x65, 0xA5000, 0, 4096 } },
        RequestCase { "packetOfTheLongestLength", { 0x52, 0x00, 0x65, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x7F },
                      { Kind::codePacket, 0x65, 0, 0, 16383 } },
        RequestCase { "packetCutInsideItsLength", { 0x52, 0x00, 0x65, 0x02, 0x00, 0x60, 0x08, 0x00, 0x00, 0x03 },
                      { Kind::unknown, 0x65 } },
        RequestCase { "statusReplyIsNoRequest", { 0x52, 0x00, 0x65, 0x00, 0x00 }, { Kind::unknown, 0x65 } },
        RequestCase { "unknownFunction", { 0x52, 0x00, 0x62, 0x03 }, { Kind::unknown, 0x62 } },
        RequestCase { "anotherMaker", { 0x41, 0x00, 0x65, 0x01 }, { Kind::unknown } },
        RequestCase { "shorterThanAHeader", { 0x52, 0x00, 0x65 }, { Kind::unknown } },
        RequestCase { "empty", {}, { Kind::unknown } }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (RequestReader, aNullBodyIsUnknown)
{
    // 14 is the length of an erase body, so the length gives no reason to turn this down.
    EXPECT_EQ (sysex::readRequest (nullptr, 14).kind, Kind::unknown);
}

// What the builders write, the reader reads back.
TEST (RequestReader, readsBackWhatTheBuildersWrite)
{
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may draw other values with another one.
    std::mt19937 rng (11);
    // Default construction spans the whole 32-bit range, so the fifth septet with the top four
    // bits is exercised too.
    std::uniform_int_distribution<std::uint32_t> word;
    std::uniform_int_distribution<int> length (0, sysex::maxCodePacketLength);
    std::vector<std::uint8_t> body (sendBufferBytes);
    // As long as the longest packet, so any drawn length stays inside it. Its content does not
    // matter, because only the fields are compared.
    const Bytes data (sysex::maxCodePacketLength, 0xA5);

    for (int i = 0; i < 200; ++i)
    {
        // Kept to seven bits because the code travels as a single MIDI data byte.
        const auto model = static_cast<std::uint8_t> (word (rng) & 0x7F);
        const auto address = word (rng);
        const auto size = word (rng);
        SCOPED_TRACE (testing::Message() << "model " << int (model) << " address " << address << " size " << size);

        int n = sysex::buildEraseBody (body.data(), model, address, size);
        // Copying exactly n bytes puts the guard right behind this body. Leftovers of a longer
        // packet from an earlier round, still in the shared buffer, cannot help the reader.
        EXPECT_EQ (readGuarded (Bytes (body.begin(), body.begin() + n)), (Fields { Kind::erase, model, address, size }));

        const int dataLength = length (rng);
        n = sysex::buildCodePacketBody (body.data(), model, address, dataLength, data.data());
        EXPECT_EQ (readGuarded (Bytes (body.begin(), body.begin() + n)),
                   (Fields { Kind::codePacket, model, address, 0, dataLength }));

        n = sysex::buildManufacturerRequest (body.data(), exd_versionup, model);
        EXPECT_EQ (readGuarded (Bytes (body.begin(), body.begin() + n)), (Fields { Kind::versionUp, model }));
        n = sysex::buildManufacturerRequest (body.data(), exd_processed, model);
        EXPECT_EQ (readGuarded (Bytes (body.begin(), body.begin() + n)), (Fields { Kind::processed, model }));
    }
}
} // namespace
