/*
 * Builds the bodies of the updater's requests and reads messages in both directions. Builders copy
 * a fixed template, patch in the model code and fill the number fields as septets; frame then adds
 * F0 and F7. Replies are read from complete messages, requests from bare bodies, so the reply
 * readers step past F0 first and both then use the same body offsets. The readers check the length
 * before they touch a field.
 */
#include "protocol/SysExMessages.h"

#include "protocol/DeviceFirmData.h"
#include "protocol/SeptetCodec.h"

#include <algorithm>
#include <cstring>

namespace sysex
{
static_assert (eraseBodyLength == 14 && codePacketOverhead == 16, "the layouts the pedal reads");
// The longest packet packs 16383 bytes into 16383 + 2341 = 18724 septets, 18740 with the overhead,
// against a buffer of 65536.
static_assert (codePacketOverhead + packedLength (maxCodePacketLength) <= sendBufferBytes,
               "a code packet of any length its field can carry fits the send buffer");

// The body must not lie inside message, which is cleared before the body is copied. A null or
// empty body gives just F0 F7.
void frame (std::vector<std::uint8_t>& message, const std::uint8_t* body, int bodyLength)
{
    message.clear();
    message.push_back (sysexStart);
    if (body != nullptr && bodyLength > 0)
        message.insert (message.end(), body, body + bodyLength);
    message.push_back (sysexEnd);
}

// Writes exactly five bytes. 0x0A5000 becomes 00 20 29 00 00, because 0x20 << 7 is 0x1000 and 0x29
// << 14 is 0xA4000.
void writeSeptets32 (std::uint8_t* destination, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        destination[i] = static_cast<std::uint8_t> ((value >> (7 * i)) & 0x7Fu);
    destination[4] = static_cast<std::uint8_t> (value >> 28);
}

std::uint32_t readSeptets32 (const std::uint8_t* source)
{
    std::uint32_t value = 0;
    // The fifth septet is shifted by 28, so only its low four bits survive in 32 bits.
    for (int i = 0; i < 5; ++i)
        value |= static_cast<std::uint32_t> (source[i] & 0x7Fu) << (7 * i);
    return value;
}

int buildManufacturerRequest (std::uint8_t* body, const std::uint8_t (&requestTemplate)[4], std::uint8_t modelCode)
{
    std::memcpy (body, requestTemplate, sizeof (requestTemplate));
    body[modelCodeOffset] = modelCode;
    return static_cast<int> (sizeof (requestTemplate));
}

int buildEraseBody (std::uint8_t* body, std::uint8_t modelCode, std::uint32_t address, std::uint32_t size)
{
    // The template is as long as the whole body, so this copy also sets every byte that is not
    // patched below.
    std::memcpy (body, exd_erase, sizeof (exd_erase));
    body[modelCodeOffset] = modelCode;
    writeSeptets32 (body + addressOffset, address);
    writeSeptets32 (body + eraseSizeOffset, size);
    return eraseBodyLength;
}

// The buffer needs room for 16 + packedLength (length) bytes. A full 4096-byte packet packs to
// 4682 septets and makes a body of 4698.
int buildCodePacketBody (std::uint8_t* body, std::uint8_t modelCode, std::uint32_t address, int length,
                         const std::uint8_t* data)
{
    std::memcpy (body, exd_packet_header, sizeof (exd_packet_header));
    body[modelCodeOffset] = modelCode;
    writeSeptets32 (body + addressOffset, address);
    // Low septet first, as in the 32-bit fields: 4096 is sent as 00 20.
    body[packetLengthOffset] = static_cast<std::uint8_t> (length & 0x7F);
    body[packetLengthOffset + 1] = static_cast<std::uint8_t> ((length >> 7) & 0x7F);
    const int packed = Convert87 (body + packetDataOffset, data, length);
    // The CRC covers the data before packing, so a receiver must unpack before it can compare. It
    // sits right behind the packed data, at a place that moves with the length.
    writeSeptets32 (body + packetDataOffset + packed, CalcCrc32 (data, length));
    return codePacketOverhead + packed;
}

ReplyVerdict readReply (const std::uint8_t* message, int length, int deviceId)
{
    ReplyVerdict verdict;
    // Every byte looked at must be inside the message; a message too short for a test fails it.
    if (message == nullptr || length < 2 || message[0] != sysexStart)
        return verdict;

    // The rest is read at body offsets; the closing F7 is not looked at.
    const auto* body = message + 1;
    const int bodyLength = length - 1;

    if (body[0] == manufacturerId)
    {
        // A status reply from another model stays ignored rather than counting as a refusal.
        if (bodyLength > statusOffset && body[modelCodeOffset] == static_cast<std::uint8_t> (deviceId)
            && body[functionOffset] == functionStatusReply)
        {
            verdict.kind = ReplyVerdict::Kind::status;
            verdict.statusValue = body[statusOffset];
        }
        return verdict;
    }

    // The whole message is passed, not body, because readIdentityReply checks and skips the F0
    // itself.
    if (const auto identity = readIdentityReply (message, length))
    {
        verdict.kind = identity->accepted ? ReplyVerdict::Kind::identityAccepted : ReplyVerdict::Kind::identityRefused;
        // A refused model's code is not passed on; callers that want it get it from
        // readIdentityReply.
        verdict.modelCode = identity->accepted ? identity->modelCode : 0;
    }
    return verdict;
}

std::optional<IdentityReply> readIdentityReply (const std::uint8_t* message, int length)
{
    if (message == nullptr || length < 2 || message[0] != sysexStart)
        return std::nullopt;
    const auto* body = message + 1;
    const int bodyLength = length - 1;
    if (body[0] != universalNonRealTime || bodyLength <= identityModelCodeOffset
        || body[universalSubId1Offset] != generalInformation || body[universalSubId2Offset] != identityReply)
        return std::nullopt;

    IdentityReply reply;
    reply.modelCode = body[identityModelCodeOffset];
    // The search ends at the first match. An unlisted code still gives a reply, with accepted left
    // false.
    for (int position = 0; position < DeviceFirmData::getDeviceNum() && ! reply.accepted; ++position)
        reply.accepted = static_cast<std::uint8_t> (DeviceFirmData::getDeviceId (position)) == reply.modelCode;

    // The last byte closes the message: it is never taken for a version byte.
    if (bodyLength > identityVersionOffset + identityVersionLength)
    {
        reply.version.emplace();
        std::copy (body + identityVersionOffset, body + identityVersionOffset + identityVersionLength, reply.version->begin());
    }
    return reply;
}

RequestFields readRequest (const std::uint8_t* body, int length)
{
    using Kind = RequestFields::Kind;
    RequestFields r;
    if (body == nullptr || length < headerLength)
        return r;
    // The identity request is compared whole, since it has no manufacturer header and its byte 2
    // is a sub-ID, not a model code.
    if (length == static_cast<int> (sizeof (exd_id)) && std::equal (body, body + length, exd_id))
    {
        r.kind = Kind::identity;
        return r;
    }
    if (body[0] != manufacturerId)
        return r;

    r.modelCode = body[modelCodeOffset];
    switch (body[functionOffset])
    {
        case functionVersionUp: r.kind = Kind::versionUp; break;
        case functionProcessed: r.kind = Kind::processed; break;
        case functionErase:
            // The kind is set only once all the fields are known to be present, so a truncated
            // erase stays unknown with address and size 0.
            if (length >= eraseBodyLength)
            {
                r.kind = Kind::erase;
                r.address = readSeptets32 (body + addressOffset);
                r.size = readSeptets32 (body + eraseSizeOffset);
            }
            break;
        case functionCodePacket:
            // Reaching the end of the length field is enough here. dataLength is what the packet
            // announces, not a count of the bytes that came.
            if (length >= packetDataOffset)
            {
                r.kind = Kind::codePacket;
                r.address = readSeptets32 (body + addressOffset);
                r.dataLength = (body[packetLengthOffset] & 0x7F) | ((body[packetLengthOffset + 1] & 0x7F) << 7);
            }
            break;
        default: break;
    }
    return r;
}
} // namespace sysex
