/*
 * Converts between 8-bit data and the septet groups a SysEx body can carry, and computes the
 * packet CRC. Both converters walk the data group by group, seven bytes against eight septets, and
 * let the last group be short.
 */
#include "protocol/SeptetCodec.h"

// The buffers must not overlap, since each group grows by one. Eight bytes become 8 + 2 = 10
// septets.
int Convert87 (std::uint8_t* destination, const std::uint8_t* source, int count)
{
    int written = 0;
    for (int i = 0, g = 0; i < count; i += 7, g += 8)
    {
        const int k = count - i >= 7 ? 7 : count - i;
        // The header septet comes first so the receiver knows every top bit of the group
        // before it meets the data septets.
        std::uint8_t header = 0;
        for (int j = 0; j < k; ++j)
        {
            const auto byte = source[i + j];
            // Bit 6 of the header stands for the first byte: 0x81 0x02 packs to 0x40 0x01 0x02.
            if ((byte & 0x80u) != 0)
                header = static_cast<std::uint8_t> (header | (0x40u >> j));
            destination[g + 1 + j] = static_cast<std::uint8_t> (byte & 0x7Fu);
        }
        destination[g] = header;
        written += k + 1;
    }
    return written;
}

int Convert78 (std::uint8_t* destination, const std::uint8_t* source, int count)
{
    int written = 0;
    for (int h = 0, o = 0; h < count; h += 8, o += 7)
    {
        // One septet of each group is the header, so a lone header at the end yields no data.
        const int k = count - h - 1 < 7 ? count - h - 1 : 7;
        const auto header = source[h];
        for (int j = 0; j < k; ++j)
        {
            auto byte = source[h + 1 + j];
            if ((header & (0x40u >> j)) != 0)
                byte = static_cast<std::uint8_t> (byte | 0x80u);
            destination[o + j] = byte;
        }
        written += k;
    }
    return written;
}

std::uint32_t CalcCrc32 (const std::uint8_t* data, int length)
{
    std::uint32_t state = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i)
        state = updateCRC32 (state, data[i]);
    return state;
}
