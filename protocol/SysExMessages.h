#pragma once

#include <cstdint>

// Request templates: the fixed part of each request body (no F0/F7). Byte 2 of each
// manufacturer template is a placeholder for the model code; builders copy and patch.
inline constexpr std::uint8_t exd_id[4]            = { 0x7E, 0x00, 0x06, 0x01 }; // universal, device 0, identity request
inline constexpr std::uint8_t exd_versionup[4]     = { 0x52, 0x00, 0x00, 0x01 };
inline constexpr std::uint8_t exd_packet_header[4] = { 0x52, 0x00, 0x00, 0x02 };
inline constexpr std::uint8_t exd_processed[4]     = { 0x52, 0x00, 0x00, 0x04 };
inline constexpr std::uint8_t exd_erase[14]        = { 0x52, 0x00, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };

namespace sysex
{
inline constexpr std::uint8_t sysexStart = 0xF0;
inline constexpr std::uint8_t sysexEnd   = 0xF7;

// The universal identity request and reply (non-real-time, general information).
inline constexpr std::uint8_t universalNonRealTime = 0x7E;
inline constexpr std::uint8_t generalInformation   = 0x06;
inline constexpr std::uint8_t identityRequest      = 0x01;
inline constexpr std::uint8_t identityReply        = 0x02;

inline constexpr std::uint8_t manufacturerId      = 0x52;
inline constexpr std::uint8_t functionStatusReply = 0x00;
inline constexpr std::uint8_t functionVersionUp   = 0x01;
inline constexpr std::uint8_t functionCodePacket  = 0x02;
inline constexpr std::uint8_t functionProcessed   = 0x04;
inline constexpr std::uint8_t functionErase       = 0x0A;

// The status byte of a status reply. Any status but accepted is a refusal; these two have
// meanings of their own.
inline constexpr int statusAccepted           = 0;
inline constexpr int statusNotInVersionUpMode = 11;
inline constexpr int statusRefused            = 255;

// What the listener stores for an identity reply whose model code is not accepted (an accepted
// one stores statusAccepted).
inline constexpr int identityRefusedMarker = 100;

// lastResult: what one exchange came to.
namespace result
{
    inline constexpr std::int32_t noAnswer           = -1; // also while the answer is awaited
    inline constexpr std::int32_t accepted           = 0;
    inline constexpr std::int32_t refused255         = 1;
    inline constexpr std::int32_t notInVersionUpMode = 2;  // status 11, in the version-up and processed phases
    inline constexpr std::int32_t refused            = 100;
}

inline constexpr int eraseBodyLength = 14;
inline constexpr int codePacketOverhead = 16; // header, address, length and CRC septets
inline constexpr int maxCodePacketLength = 16383; // what the 2-septet length field can carry

// Septets needed to pack a chunk of that many bytes.
constexpr int packedLength (int length) { return length <= 0 ? 0 : length + (length + 6) / 7; }

// A 32-bit value as 5 septets, least significant first; the fifth holds the top four bits.
void writeSeptets32 (std::uint8_t* destination, std::uint32_t value);
std::uint32_t readSeptets32 (const std::uint8_t* source);

// Copies a 4-byte manufacturer template and puts the model code in it; returns 4.
int buildManufacturerRequest (std::uint8_t* body, const std::uint8_t (&requestTemplate)[4], std::uint8_t modelCode);

// The 14-byte erase request body for one region; returns 14.
int buildEraseBody (std::uint8_t* body, std::uint8_t modelCode, std::uint32_t address, std::uint32_t size);

// The code packet body carrying length bytes of data for flash address; returns 16 + P.
// length must lie in 0 .. maxCodePacketLength.
int buildCodePacketBody (std::uint8_t* body, std::uint8_t modelCode, std::uint32_t address, int length,
                         const std::uint8_t* data);

// What a complete incoming message (F0 ... as received) means to the update thread.
struct ReplyVerdict
{
    enum class Kind
    {
        ignored,          // not a reply the updater takes
        status,           // a status reply: statusValue holds its status byte
        identityAccepted, // an identity reply with an accepted model code: modelCode holds it
        identityRefused   // an identity reply with any other model code
    };

    Kind kind = Kind::ignored;
    int statusValue = 0;
    int modelCode = 0;
};

// Reads a reply as the listener does; never reads past length. deviceId is the model code
// that status replies must carry.
ReplyVerdict readReply (const std::uint8_t* message, int length, int deviceId);
} // namespace sysex
