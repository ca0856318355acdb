#pragma once

#include "protocol/SysExMessages.h"

#include <cstdint>
#include <string>
#include <vector>

// A request as the log describes it: what the protocol's request reader makes of its body, and
// how often the same bytes have been sent.
struct LoggedRequest
{
    sysex::RequestFields fields;
    int bodyLength = 0;
    std::vector<std::uint8_t> body; // kept only for a request of no known kind, to describe it
    int send = 1;                   // 2 and above: the same bytes sent again

    static LoggedRequest decode (const std::uint8_t* body, int length);

    bool isPacket() const noexcept { return fields.kind == sysex::RequestFields::Kind::codePacket; }
    // A packet's data bytes: what the pedal's flash gains once it takes it.
    std::uint32_t dataBytes() const noexcept { return static_cast<std::uint32_t> (fields.dataLength); }

    // "request=packet address=0x000000 length=4096 region=BOOT send=1" and the like.
    std::string describe() const;
};

namespace logtext
{
// The flash region at an address, named by its image as the header names the digests;
// "outside" for none.
const char* regionName (int region);

// The first bytes in hex, " ..." when there are more.
std::string hexBytes (const std::uint8_t* bytes, int length, int shown);

// An identity reply: "reply=identity model=0x65 accepted version=\"1.21\"".
std::string describeIdentityReply (const sysex::IdentityReply& reply);
} // namespace logtext
