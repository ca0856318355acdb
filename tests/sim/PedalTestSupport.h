#pragma once

#include "protocol/DeviceFirmData.h"
#include "sim/PedalSimulator.h"

#include <cstdint>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

// Requests are written out here byte by byte, independently of the updater's builders, so that
// a fault shared by a builder and the pedal cannot hide itself.
namespace simtest
{
using Bytes = std::vector<std::uint8_t>;

inline Bytes concat (std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

inline Bytes septets5 (std::uint32_t v)
{
    return { std::uint8_t (v & 0x7F), std::uint8_t ((v >> 7) & 0x7F), std::uint8_t ((v >> 14) & 0x7F),
             std::uint8_t ((v >> 21) & 0x7F), std::uint8_t (v >> 28) };
}

// Septet groups: a header with the top bits, then the low seven bits of up to seven bytes.
inline Bytes pack (const Bytes& data)
{
    Bytes out;
    for (size_t i = 0; i < data.size(); i += 7)
    {
        const auto headerAt = out.size();
        out.push_back (0);
        for (size_t j = 0; j < 7 && i + j < data.size(); ++j)
        {
            if (data[i + j] & 0x80)
                out[headerAt] |= std::uint8_t (0x40 >> j);
            out.push_back (data[i + j] & 0x7F);
        }
    }
    return out;
}

// The packet CRC, bit by bit: reflected 0xEDB88320, start 0xFFFFFFFF, no final XOR.
inline std::uint32_t crcOf (const Bytes& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (auto byte : data)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

inline Bytes identityRequest (std::uint8_t deviceNumber = 0x00) { return { 0xF0, 0x7E, deviceNumber, 0x06, 0x01, 0xF7 }; }
inline Bytes versionUp (std::uint8_t model = 0x65) { return { 0xF0, 0x52, 0x00, model, 0x01, 0xF7 }; }
inline Bytes processed (std::uint8_t model = 0x65) { return { 0xF0, 0x52, 0x00, model, 0x04, 0xF7 }; }

inline Bytes erase (std::uint32_t address, std::uint32_t size, std::uint8_t model = 0x65)
{
    return concat ({ { 0xF0, 0x52, 0x00, model, 0x0A }, septets5 (address), septets5 (size), { 0xF7 } });
}

inline Bytes eraseRegion (int index) { return erase (flashMap[index].address, flashMap[index].size); }

inline Bytes codePacket (std::uint32_t address, const Bytes& data, std::uint8_t model = 0x65)
{
    const auto length = data.size();
    return concat ({ { 0xF0, 0x52, 0x00, model, 0x02 }, septets5 (address),
                     { std::uint8_t (length & 0x7F), std::uint8_t ((length >> 7) & 0x7F) }, pack (data),
                     septets5 (crcOf (data)), { 0xF7 } });
}

inline Bytes status (int value, std::uint8_t model = 0x65)
{
    return { 0xF0, 0x52, 0x00, model, 0x00, std::uint8_t (value), 0xF7 };
}

inline Bytes pattern (size_t length, std::uint32_t seed)
{
    Bytes data (length);
    for (size_t i = 0; i < length; ++i)
        data[i] = std::uint8_t ((i * 131u + seed * 7u + (i >> 8)) & 0xFF);
    return data;
}

inline Bytes range (const Bytes& flash, std::uint32_t from, std::uint32_t length)
{
    return { flash.begin() + from, flash.begin() + from + length };
}

// A simulator whose answers are collected in order.
struct Pedal
{
    explicit Pedal (pedalsim::PedalBehaviour behaviour = {}) : sim (std::move (behaviour))
    {
        sim.setSender ([this] (const std::uint8_t* m, int n)
                       {
                           const std::lock_guard<std::mutex> guard (lock);
                           answers.emplace_back (m, m + n);
                       });
    }

    // Sends one message from an exact-size heap copy and returns what came back at once.
    std::vector<Bytes> send (const Bytes& message)
    {
        const auto before = taken();
        std::unique_ptr<std::uint8_t[]> copy (new std::uint8_t[message.size()]);
        std::copy (message.begin(), message.end(), copy.get());
        sim.receive (message.empty() ? nullptr : copy.get(), static_cast<int> (message.size()));
        return since (before);
    }

    std::vector<Bytes> advance (int milliseconds)
    {
        const auto before = taken();
        sim.advanceClock (milliseconds);
        return since (before);
    }

    size_t taken() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return answers.size();
    }

    std::vector<Bytes> since (size_t before) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return { answers.begin() + static_cast<long> (before), answers.end() };
    }

    // Identity, version-up, then the erases of the regions given, each answered 0.
    void prepare (std::initializer_list<int> erasedRegions)
    {
        send (identityRequest());
        send (versionUp());
        for (int index : erasedRegions)
            send (eraseRegion (index));
    }

    pedalsim::PedalSimulator sim;
    mutable std::mutex lock;
    std::vector<Bytes> answers;
};

// Regions by their index in flashMap.
inline constexpr int boot = flashRegionNamed ("Boot");
inline constexpr int mainCode = flashRegionNamed ("Main");
inline constexpr int mainInfo = flashRegionNamed ("MainInfo");
inline constexpr int fileSystem = flashRegionNamed ("FS");
inline constexpr int preset = flashRegionNamed ("Preset");

inline const Bytes identityReply65 { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x65, 0x00, 0x00, 0x00, 0x31, 0x2E, 0x32, 0x31, 0xF7 };

// The erase and the packet of the protocol's own examples: the Main region, and 81 02 FF at
// its start (CRC 0xFF7DDA55).
inline const Bytes eraseMainExample { 0xF0, 0x52, 0x00, 0x65, 0x0A, 0x00, 0x60, 0x08, 0x00, 0x00, 0x00, 0x20, 0x20, 0x00, 0x00, 0xF7 };
inline const Bytes packetExample { 0xF0, 0x52, 0x00, 0x65, 0x02, 0x00, 0x60, 0x08, 0x00, 0x00, 0x03, 0x00,
                                   0x50, 0x01, 0x02, 0x7F, 0x55, 0x34, 0x77, 0x7B, 0x0F, 0xF7 };
inline const Bytes emptyPacketAtMain { 0xF0, 0x52, 0x00, 0x65, 0x02, 0x00, 0x60, 0x08, 0x00, 0x00,
                                       0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x0F, 0xF7 };

// Two full packets at the start of Main, one short one after them, and one at the start of FS.
inline const Bytes packetA = codePacket (0x23000, pattern (4096, 1));
inline const Bytes packetB = codePacket (0x24000, pattern (4096, 2));
inline const Bytes packetC = codePacket (0x25000, pattern (100, 3));
inline const Bytes packetAtFs = codePacket (0xA5000, pattern (10, 4));

// A pedal in its version-up mode with the Main region erased.
inline const std::vector<Bytes> upAndMain { versionUp(), eraseRegion (mainCode) };

inline constexpr auto silent = pedalsim::FaultRule::Action::silent;
inline constexpr auto late = pedalsim::FaultRule::Action::late;
inline constexpr auto answer = pedalsim::FaultRule::Action::status;
} // namespace simtest
