#include "protocol/SysExMessages.h"

#include "protocol/DeviceFirmData.h"
#include "protocol/SeptetCodec.h"

#include <cstring>

namespace sysex
{
void writeSeptets32 (std::uint8_t* destination, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        destination[i] = static_cast<std::uint8_t> ((value >> (7 * i)) & 0x7Fu);
    destination[4] = static_cast<std::uint8_t> (value >> 28);
}

std::uint32_t readSeptets32 (const std::uint8_t* source)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i)
        value |= static_cast<std::uint32_t> (source[i] & 0x7Fu) << (7 * i);
    return value;
}

int buildManufacturerRequest (std::uint8_t* body, const std::uint8_t (&requestTemplate)[4], std::uint8_t modelCode)
{
    std::memcpy (body, requestTemplate, sizeof (requestTemplate));
    body[2] = modelCode;
    return static_cast<int> (sizeof (requestTemplate));
}

int buildEraseBody (std::uint8_t* body, std::uint8_t modelCode, std::uint32_t address, std::uint32_t size)
{
    std::memcpy (body, exd_erase, sizeof (exd_erase));
    body[2] = modelCode;
    writeSeptets32 (body + 4, address);
    writeSeptets32 (body + 9, size);
    return eraseBodyLength;
}

int buildCodePacketBody (std::uint8_t* body, std::uint8_t modelCode, std::uint32_t address, int length,
                         const std::uint8_t* data)
{
    std::memcpy (body, exd_packet_header, sizeof (exd_packet_header));
    body[2] = modelCode;
    writeSeptets32 (body + 4, address);
    body[9] = static_cast<std::uint8_t> (length & 0x7F);
    body[10] = static_cast<std::uint8_t> ((length >> 7) & 0x7F);
    const int packed = Convert87 (body + 11, data, length);
    writeSeptets32 (body + 11 + packed, CalcCrc32 (data, length));
    return codePacketOverhead + packed;
}

ReplyVerdict readReply (const std::uint8_t* d, int length, int deviceId)
{
    ReplyVerdict verdict;
    // Every byte looked at must be inside the message; a message too short for a test fails it.
    if (d == nullptr || length < 2 || d[0] != sysexStart)
        return verdict;

    if (d[1] == manufacturerId)
    {
        if (length > 5 && d[3] == static_cast<std::uint8_t> (deviceId) && d[4] == functionStatusReply)
        {
            verdict.kind = ReplyVerdict::Kind::status;
            verdict.statusValue = d[5];
        }
        return verdict;
    }

    if (d[1] == universalNonRealTime)
    {
        if (length <= 6 || d[3] != generalInformation || d[4] != identityReply)
            return verdict;

        for (int position = 0; position < DeviceFirmData::getDeviceNum(); ++position)
        {
            if (static_cast<std::uint8_t> (DeviceFirmData::getDeviceId (position)) == d[6])
            {
                verdict.kind = ReplyVerdict::Kind::identityAccepted;
                verdict.modelCode = d[6];
                return verdict;
            }
        }
        verdict.kind = ReplyVerdict::Kind::identityRefused;
    }
    return verdict;
}
} // namespace sysex
