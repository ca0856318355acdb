/*
 * Turns raw request bodies and identity replies into the one-line texts of the log. decode lets
 * the protocol's reader split a body into fields, and describe words them by request kind, falling
 * back to a hex excerpt for an unknown one. The send number is not in the bytes: decode leaves it
 * at 1 and the caller raises it for a resend.
 */
#include "log/LoggedRequest.h"

#include "log/LineFormat.h"
#include "platform/OutsideText.h"
#include "protocol/DeviceFirmData.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

// A negative length counts as 0, which keeps the copy's range valid. The bytes are copied, so the
// caller's buffer need not outlive the call.
LoggedRequest LoggedRequest::decode (const std::uint8_t* body, int length)
{
    LoggedRequest r;
    r.fields = sysex::readRequest (body, length);
    r.bodyLength = std::max (0, length);
    if (r.fields.kind == sysex::RequestFields::Kind::unknown && body != nullptr)
        r.body.assign (body, body + r.bodyLength);
    return r;
}

std::string LoggedRequest::describe() const
{
    using K = sysex::RequestFields::Kind;
    switch (fields.kind)
    {
        case K::identity:   return "request=identity";
        case K::versionUp:  return format ("request=versionup model=0x%02X", fields.modelCode);
        case K::processed:  return format ("request=processed model=0x%02X", fields.modelCode);
        case K::erase:
            // Addresses are padded to six hex digits: 0x1000 is written 0x001000.
            return format ("request=erase address=0x%06" PRIX32 " size=0x%06" PRIX32 " region=%s", fields.address,
                           fields.size, logtext::regionName (flashRegionAt (fields.address)));
        case K::codePacket:
            return format ("request=packet address=0x%06" PRIX32 " length=%d region=%s send=%d", fields.address,
                           fields.dataLength, logtext::regionName (flashRegionAt (fields.address)), send);
        case K::unknown: break;
    }
    return format ("request=unknown length=%d bytes=%s", bodyLength,
                   logtext::hexBytes (body.data(), static_cast<int> (body.size()), 8).c_str());
}

namespace logtext
{
const char* regionName (int region)
{
    // Takes any index, so the result of an address lookup can be passed on unchecked.
    return region >= 0 && region < flashRegionCount ? flashMap[region].resourceName : "outside";
}

std::string hexBytes (const std::uint8_t* bytes, int length, int shown)
{
    std::string text;
    // With shown 8, ten bytes give eight pairs and " ...", while three give just three pairs. A
    // length of 0 gives empty text.
    for (int i = 0; i < std::min (length, shown); ++i)
        text += format ("%s%02X", i == 0 ? "" : " ", bytes[i]);
    if (length > shown)
        text += " ...";
    return text;
}

std::string describeIdentityReply (const sysex::IdentityReply& reply)
{
    // The version's bytes as the pedal sent them: no byte reaches a reader raw.
    const auto version = reply.version
                             ? "\"" + outsidetext::escaped (reply.version->data(), static_cast<int> (reply.version->size()),
                                                            outsidetext::replyBytes).toStdString() + "\""
                             : std::string ("none");
    return format ("reply=identity model=0x%02X %s version=%s", reply.modelCode,
                   reply.accepted ? "accepted" : "refused", version.c_str());
}
} // namespace logtext
