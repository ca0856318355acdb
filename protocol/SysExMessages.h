#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sysex
{
inline constexpr std::uint8_t sysexStart = 0xF0;
inline constexpr std::uint8_t sysexEnd   = 0xF7;

// The universal identity request and reply (non-real-time, general information). The request
// goes to device number 0, not to the all-call number.
inline constexpr std::uint8_t universalNonRealTime = 0x7E;
inline constexpr std::uint8_t identityDeviceNumber = 0x00;
inline constexpr std::uint8_t generalInformation   = 0x06;
inline constexpr std::uint8_t identityRequest      = 0x01;
inline constexpr std::uint8_t identityReply        = 0x02;

// Every manufacturer message begins: manufacturerId, manufacturerByte1, model code, function.
inline constexpr std::uint8_t manufacturerId      = 0x52;
inline constexpr std::uint8_t manufacturerByte1   = 0x00;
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

// A 32-bit number travels as 5 septets, a code packet's data length as 2.
inline constexpr int septets32 = 5;
inline constexpr int septets14 = 2;

// Body offsets (the message offset is one more: F0 comes first).
inline constexpr int modelCodeOffset    = 2;
inline constexpr int functionOffset     = 3;
inline constexpr int headerLength       = 4;  // the whole body of a version-up request or processed notice
inline constexpr int addressOffset      = headerLength;                // erase request and code packet
inline constexpr int eraseSizeOffset    = addressOffset + septets32;
inline constexpr int packetLengthOffset = addressOffset + septets32;
inline constexpr int packetDataOffset   = packetLengthOffset + septets14; // the packed data, then the CRC
inline constexpr int statusOffset       = 4;  // status reply: the status byte

// Body offsets of the universal identity messages (after the device number at 1): the two
// sub-IDs, and in the reply, after the maker's number, the model code (the low byte of the
// device family code).
inline constexpr int universalSubId1Offset   = 2;
inline constexpr int universalSubId2Offset   = 3;
inline constexpr int identityModelCodeOffset = 5;
// The reply's four bytes of the pedal's firmware version, after the model code and the family
// member bytes (characters such as "1.21", as the pedal sends them).
inline constexpr int identityVersionOffset = 9;
inline constexpr int identityVersionLength = 4;

inline constexpr int eraseBodyLength = eraseSizeOffset + septets32;
inline constexpr int codePacketOverhead = packetDataOffset + septets32; // header, address, length and CRC septets
inline constexpr int maxCodePacketLength = 16383; // what the 2-septet length field can carry

// Septets needed to pack a chunk of that many bytes.
constexpr int packedLength (int length) { return length <= 0 ? 0 : length + (length + 6) / 7; }

// Frames a body for the wire: F0, the body, F7, in message (whose storage is reused).
void frame (std::vector<std::uint8_t>& message, const std::uint8_t* body, int bodyLength);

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

// What a universal identity reply (a complete message, F0 ... as received) says.
struct IdentityReply
{
    std::uint8_t modelCode = 0;
    bool accepted = false; // the model code is one the update takes
    // The firmware version, as the pedal sent it; only when its bytes and a byte after them
    // (the F7) are in the message.
    std::optional<std::array<std::uint8_t, identityVersionLength>> version;
};

// Reads an identity reply as the listener does; never reads past length. Nothing for any
// other message, or one too short to carry a model code.
std::optional<IdentityReply> readIdentityReply (const std::uint8_t* message, int length);

// What a request body (no F0/F7) says, as far as its length lets it be read.
struct RequestFields
{
    enum class Kind
    {
        identity,   // exactly the identity request the updater sends
        versionUp,
        erase,
        codePacket,
        processed,
        unknown     // anything else, a manufacturer request too short for its kind included
    };

    Kind kind = Kind::unknown;
    // Any manufacturer body of at least a header carries one, whatever its function.
    std::uint8_t modelCode = 0;
    std::uint32_t address = 0;   // erase request and code packet
    std::uint32_t size = 0;      // erase request: the bytes erased
    int dataLength = 0;          // code packet: the data bytes its length field announces
};

// Reads a request body; never reads past length. The packed data and CRC of a code packet
// are not looked at.
RequestFields readRequest (const std::uint8_t* body, int length);
} // namespace sysex

// Request templates: the fixed part of each request body (no F0/F7). Byte 2 of each
// manufacturer template is a placeholder for the model code; builders copy and patch.
inline constexpr std::uint8_t exd_id[4] = { sysex::universalNonRealTime, sysex::identityDeviceNumber,
                                            sysex::generalInformation, sysex::identityRequest };
inline constexpr std::uint8_t exd_versionup[sysex::headerLength] = { sysex::manufacturerId, sysex::manufacturerByte1, 0,
                                                                     sysex::functionVersionUp };
inline constexpr std::uint8_t exd_packet_header[sysex::headerLength] = { sysex::manufacturerId, sysex::manufacturerByte1,
                                                                         0, sysex::functionCodePacket };
inline constexpr std::uint8_t exd_processed[sysex::headerLength] = { sysex::manufacturerId, sysex::manufacturerByte1, 0,
                                                                     sysex::functionProcessed };
// The address and size septets follow the header as zeros.
inline constexpr std::uint8_t exd_erase[sysex::eraseBodyLength] = { sysex::manufacturerId, sysex::manufacturerByte1, 0,
                                                                    sysex::functionErase };
