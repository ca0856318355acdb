#pragma once

#include <cstdint>

// Everything the updater knows in advance about the pedal. Never instantiated.
class DeviceFirmData final
{
public:
    DeviceFirmData() = delete;

    static int getDeviceNum();
    static int getDeviceId (int position);

    static int getPacketSize();
    static int getSizeSendbuffer();

    static int getBootRomDataAddress();
    static int getBootRomDataSize();
    static int getMainRomDataAddress();
    static int getMainRomDataSize();
    static int getMainInfoRomDataAddress();
    static int getMainInfoRomDataSize();
    static int getFSRomDataAddress();
    static int getFSRomDataSize();
    static int getPresetRomDataAddress();
    static int getPresetRomDataSize();
};

// The model codes accepted in the identity reply, in the order they are searched.
inline constexpr std::uint8_t tarqDeviceId[] = { 0x65, 0x62 };

// One region of the pedal's 4 MiB flash.
struct FlashRegion
{
    const char* name;
    std::uint32_t address;
    std::uint32_t size;
};

// The flash map, in address order. The stretch between the end of FS and Preset belongs to
// no region and is never erased or written.
inline constexpr FlashRegion flashMap[] = {
    { "Boot",     0x000000, 0x023000 },
    { "Main",     0x023000, 0x081000 },
    { "MainInfo", 0x0A4000, 0x001000 },
    { "FS",       0x0A5000, 0x315000 },
    { "Preset",   0x3FC000, 0x004000 },
};

inline constexpr std::uint32_t flashSize = 0x400000;

// The index in flashMap of the region that holds this address, or -1 outside every region.
constexpr int flashRegionAt (std::uint32_t address)
{
    for (int i = 0; i < static_cast<int> (sizeof (flashMap) / sizeof (flashMap[0])); ++i)
        if (address >= flashMap[i].address && address - flashMap[i].address < flashMap[i].size)
            return i;
    return -1;
}
