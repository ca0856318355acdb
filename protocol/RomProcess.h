#pragma once

#include <cstdint>

// One entry of the flash process list: erase one region, or write one image into it.
struct _RomProcess
{
    static constexpr std::int32_t erase = 0;
    static constexpr std::int32_t write = 1;

    std::int32_t process = erase;
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    const unsigned char* data = nullptr; // points into one of the panel's images; not owned
    std::uint32_t dataSize = 0;
};
