#pragma once

#include <array>
#include <cstdint>

// A SysEx body carries only bytes below 0x80, so 8-bit image data travels in septet groups:
// one header septet holding the top bits of up to seven data bytes, then their low seven bits.

// Packs count bytes into septets; returns the number written, count + ceil(count / 7).
int Convert87 (std::uint8_t* destination, const std::uint8_t* source, int count);

// Undoes Convert87; returns the number of bytes written.
int Convert78 (std::uint8_t* destination, const std::uint8_t* source, int count);

namespace crc32detail
{
constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t n = 0; n < 256; ++n)
    {
        auto t = n;
        for (int bit = 0; bit < 8; ++bit)
            t = (t & 1u) != 0 ? (t >> 1) ^ 0xEDB88320u : t >> 1;
        table[n] = t;
    }
    return table;
}
} // namespace crc32detail

// The reflected CRC-32 table for polynomial 0xEDB88320, fixed at compile time.
inline constexpr std::array<std::uint32_t, 256> CRC32_table = crc32detail::makeTable();

// The packet CRC: reflected CRC-32, initial value 0xFFFFFFFF, no final XOR (CRC-32/JAMCRC,
// the bitwise complement of zlib's crc32).
std::uint32_t CalcCrc32 (const std::uint8_t* data, int length);

// One more byte of the same CRC.
constexpr std::uint32_t updateCRC32 (std::uint32_t state, std::uint8_t byte)
{
    return (state >> 8) ^ CRC32_table[(state ^ byte) & 0xFFu];
}
