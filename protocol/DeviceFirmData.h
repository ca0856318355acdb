#pragma once

#include "protocol/RomProcess.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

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

// Image bytes per code packet, and the send buffer every request body is built in.
inline constexpr int imageBytesPerPacket = 0x1000;
inline constexpr int sendBufferBytes = 0x10000;

// One region of the pedal's 4 MiB flash, the image written into it, and where its erase and
// its write come in the flash process (steps counted from 0).
struct FlashRegion
{
    const char* name;         // as operation names and its image's boxes call it
    std::uint32_t address;
    std::uint32_t size;
    const char* resourceName; // its image: the resource of that name and type BIN
    int eraseStep;
    int writeStep;
};

// The flash map, in the order of the image set: the images load (and their boxes come) in
// this order, and the log names regions by their images. MAIN is erased first and written
// last, so the pedal holds no runnable main code until every other region is in place; each
// other region is erased just before it is written. The stretch between the end of FS and
// Preset belongs to no region and is never erased or written.
inline constexpr FlashRegion flashMap[] = {
    // name       address   size      image       erase write
    { "Boot",     0x000000, 0x023000, "BOOT",     1,    2 },
    { "FS",       0x0A5000, 0x315000, "FS",       3,    4 },
    { "Main",     0x023000, 0x081000, "MAIN",     0,    9 },
    { "MainInfo", 0x0A4000, 0x001000, "MAININFO", 5,    6 },
    { "Preset",   0x3FC000, 0x004000, "PRESET",   7,    8 },
};

inline constexpr int flashRegionCount = static_cast<int> (std::size (flashMap));
// The name the project's simulated pedal gives its MIDI ports: the one device that placeholder
// images may be written to without a question.
inline constexpr const char* simulatedPedalName = "Simulated Pedal";

inline constexpr std::uint32_t flashSize = 0x400000;

// The index in flashMap of the region that holds this address, or -1 outside every region.
constexpr int flashRegionAt (std::uint32_t address)
{
    for (int i = 0; i < flashRegionCount; ++i)
        if (address >= flashMap[i].address && address - flashMap[i].address < flashMap[i].size)
            return i;
    return -1;
}

// The index in flashMap of the region of that name, or -1 when there is none.
constexpr int flashRegionNamed (std::string_view name)
{
    for (int i = 0; i < flashRegionCount; ++i)
        if (name == flashMap[i].name)
            return i;
    return -1;
}

// One step of the flash process: erase or write one region.
struct FlashStep
{
    int region;           // index in flashMap
    std::int32_t process; // _RomProcess::erase or _RomProcess::write
};

namespace flashdetail
{
constexpr std::array<FlashStep, 2 * flashRegionCount> makeFlashProcess()
{
    std::array<FlashStep, 2 * flashRegionCount> steps {};
    for (auto& step : steps)
        step = { -1, -1 };
    for (int i = 0; i < flashRegionCount; ++i)
    {
        steps[static_cast<std::size_t> (flashMap[i].eraseStep)] = { i, _RomProcess::erase };
        steps[static_cast<std::size_t> (flashMap[i].writeStep)] = { i, _RomProcess::write };
    }
    return steps;
}

constexpr bool everyStepTakenOnce()
{
    int taken[2 * flashRegionCount] {};
    for (const auto& region : flashMap)
        for (const int step : { region.eraseStep, region.writeStep })
        {
            if (step < 0 || step >= 2 * flashRegionCount)
                return false;
            ++taken[step];
        }
    for (const int count : taken)
        if (count != 1)
            return false;
    return true;
}

constexpr bool erasedBeforeWritten()
{
    for (const auto& region : flashMap)
        if (region.eraseStep > region.writeStep)
            return false;
    return true;
}
} // namespace flashdetail

static_assert (flashdetail::everyStepTakenOnce(), "each region is erased once and written once, one step each");
static_assert (flashdetail::erasedBeforeWritten(), "a region is written only after its erase");

// The flash process, step by step.
inline constexpr auto flashProcess = flashdetail::makeFlashProcess();
