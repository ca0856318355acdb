// How the log names a request and an identity reply: the request read by the protocol's own
// reader, whatever its length.

#include "log/LoggedRequest.h"
#include "protocol/DeviceFirmData.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The model byte for the bodies built here. The "processed" case carries 0x62 instead, which shows
// that the description takes the model from the body.
constexpr std::uint8_t model = 0x65;

// The region is an index into flashMap and is not checked, so the caller must pass a valid one.
// Index 1 is the region the log names FS.
std::vector<std::uint8_t> erase (int region)
{
    std::vector<std::uint8_t> body (sysex::eraseBodyLength);
    sysex::buildEraseBody (body.data(), model, flashMap[region].address, flashMap[region].size);
    return body;
}

// The builder writes through a bare pointer, so the body is first given room for the overhead and
// the packed data, then resized to the length the builder returns.
std::vector<std::uint8_t> packet (std::uint32_t address, int length)
{
    std::vector<std::uint8_t> data (static_cast<size_t> (length), 0x11);
    std::vector<std::uint8_t> body (static_cast<size_t> (sysex::codePacketOverhead + sysex::packedLength (length)));
    body.resize (static_cast<size_t> (sysex::buildCodePacketBody (body.data(), model, address, length, data.data())));
    return body;
}

TEST (LoggedRequest, each_kind_is_described_by_its_fields_and_an_unknown_one_by_its_first_bytes)
{
    // Kept in a variable because the cut case takes two iterators from it, and they must belong to
    // the same vector.
    const auto fullPacket = packet (0x0A6000, 4096);
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> body;
        const char* described;
    };
    // FS starts at 0x0A5000 and is 0x315000 long, so it ends at 0x3BA000: 0x0A6000 lies inside and
    // 0x3C0000 beyond. An unknown request shows at most eight bytes, with dots when there are
    // more: the cut packet has 10 and gets them, the short erase has 5 and does not. In the cut
    // packet, 00 40 29 00 is the address 0x0A6000 in groups of seven bits, lowest first.
    const Case cases[] = {
        { "identity", { exd_id, exd_id + 4 }, "request=identity" },
        { "version-up", { 0x52, 0x00, model, 0x01 }, "request=versionup model=0x65" },
        { "processed", { 0x52, 0x00, 0x62, 0x04 }, "request=processed model=0x62" },
        { "erase", erase (1), "request=erase address=0x0A5000 size=0x315000 region=FS" },
        { "packet", fullPacket, "request=packet address=0x0A6000 length=4096 region=FS send=1" },
        { "packet outside every region", packet (0x3C0000, 16), "request=packet address=0x3C0000 length=16 region=outside send=1" },
        { "packet cut inside its header", { fullPacket.begin(), fullPacket.begin() + 10 },
          "request=unknown length=10 bytes=52 00 65 02 00 40 29 00 ..." },
        { "erase cut short", { 0x52, 0x00, model, 0x0A, 0x00 }, "request=unknown length=5 bytes=52 00 65 0A 00" },
        { "another maker", { 0x41, 0x10, 0x00, 0x12 }, "request=unknown length=4 bytes=41 10 00 12" },
        { "nothing", {}, "request=unknown length=0 bytes=" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Exactly its length on the heap: a read past it fails a sanitizer build.
        std::unique_ptr<std::uint8_t[]> exact (new std::uint8_t[std::max<size_t> (1, c.body.size())]);
        std::copy (c.body.begin(), c.body.end(), exact.get());
        // The empty body goes in as a null pointer with length 0, so decode has to go by the
        // length before it reads anything.
        const auto request = LoggedRequest::decode (c.body.empty() ? nullptr : exact.get(), static_cast<int> (c.body.size()));
        EXPECT_EQ (request.describe(), c.described);
    }
}

TEST (LoggedRequest, an_identity_reply_is_named_with_its_model_code_and_its_version_as_sent)
{
    struct Case
    {
        const char* what;
        sysex::IdentityReply reply;
        const char* described;
    };
    using Version = std::array<std::uint8_t, sysex::identityVersionLength>;
    // The flag chooses between "accepted" and "refused", and a missing version is the bare word
    // none, without quotes. The quote and the backslash are escaped along with the control bytes,
    // so a version cannot end its own quotes or imitate an escape.
    const Case cases[] = {
        { "the pedal", { model, true, Version { '1', '.', '2', '1' } }, "reply=identity model=0x65 accepted version=\"1.21\"" },
        { "another model", { 0x11, false, Version { '1', '.', '2', '1' } }, "reply=identity model=0x11 refused version=\"1.21\"" },
        { "no version", { model, true, std::nullopt }, "reply=identity model=0x65 accepted version=none" },
        { "bytes that could act on a terminal", { model, true, Version { 0x1B, 0x9B, '"', '\\' } },
          "reply=identity model=0x65 accepted version=\"\\x1B\\x9B\\x22\\x5C\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (logtext::describeIdentityReply (c.reply), c.described);
    }
}
} // namespace
