// The one reader of the identity reply: the model code, whether the update takes it, and the
// version bytes only when they and the closing byte after them are in the message.

#include "GuardedBytes.h"

#include "protocol/SysExMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Puts the model code at index 6, the version from index 10 and F7 last, so the default reply is
// 15 bytes long. The cuts in the table below count on these positions.
Bytes reply (std::uint8_t model, Bytes version = { '1', '.', '2', '1' })
{
    const std::uint8_t head[] = { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, model, 0x00, 0x00, 0x00 };
    version.insert (version.begin(), std::begin (head), std::end (head));
    version.push_back (0xF7);
    return version;
}

TEST (IdentityReplyReader, reads_the_model_code_and_version_without_going_past_the_end)
{
    const auto full = reply (0x65);
    struct Case
    {
        const char* what;
        Bytes message;
        bool read;
        int modelCode;
        bool accepted;
        std::string version; // empty: none
    };
    // The cuts fall on either side of what the reader needs. 14 bytes hold the whole version but
    // nothing after it, so no version is expected; 7 bytes still hold the model code, 6 do not. In
    // the longer message 0x01 follows the version instead of F7, and the version still counts.
    const Case cases[] = {
        { "the pedal", full, true, 0x65, true, "1.21" },
        { "the other model", reply (0x62), true, 0x62, true, "1.21" },
        { "another device", reply (0x10), true, 0x10, false, "1.21" },
        { "version bytes as sent", reply (0x65, { 0x00, 0x1B, 0x7F, 0xFF }), true, 0x65, true, std::string ("\x00\x1B\x7F\xFF", 4) },
        { "a byte longer", [&] { auto m = full; m.insert (m.end() - 1, 0x01); return m; }(), true, 0x65, true, "1.21" },
        { "the version's last byte is the end", { full.begin(), full.begin() + 14 }, true, 0x65, true, "" },
        { "cut inside the version", { full.begin(), full.begin() + 12 }, true, 0x65, true, "" },
        { "cut after the model code", { full.begin(), full.begin() + 7 }, true, 0x65, true, "" },
        { "cut before the model code", { full.begin(), full.begin() + 6 }, false, 0, false, "" },
        { "the identity request", { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }, false, 0, false, "" },
        { "another sub-ID", { 0xF0, 0x7E, 0x00, 0x07, 0x02, 0x52, 0x65, 0xF7 }, false, 0, false, "" },
        { "a status reply", { 0xF0, 0x52, 0x00, 0x65, 0x00, 0x00, 0xF7 }, false, 0, false, "" },
        { "no F0", { 0x7E, 0x00, 0x06, 0x02, 0x52, 0x65, 0x00, 0xF7 }, false, 0, false, "" },
        { "F0 alone", { 0xF0 }, false, 0, false, "" },
        { "nothing", {}, false, 0, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The copy ends where the message does: with the 12-byte cut, reading index 12 as a
        // version byte faults.
        const GuardedBytes guarded (c.message);
        // The empty message goes in as a null pointer with size 0, since guarded.data() is not
        // null even then.
        const auto read = sysex::readIdentityReply (c.message.empty() ? nullptr : guarded.data(), guarded.size());
        ASSERT_EQ (read.has_value(), c.read);
        if (! read)
            continue;
        EXPECT_EQ (read->modelCode, c.modelCode);
        EXPECT_EQ (read->accepted, c.accepted);
        // Built from the byte range, so the 0x00 in one version does not end the string early.
        EXPECT_EQ (read->version ? std::string (read->version->begin(), read->version->end()) : std::string(), c.version);

        // The listener's reader says the same of it.
        const auto verdict = sysex::readReply (guarded.data(), guarded.size(), 0x65);
        // Being read is not being accepted: model code 0x10 is read, yet the verdict is a refusal.
        EXPECT_EQ (verdict.kind, c.accepted ? sysex::ReplyVerdict::Kind::identityAccepted : sysex::ReplyVerdict::Kind::identityRefused);
    }
}
} // namespace
