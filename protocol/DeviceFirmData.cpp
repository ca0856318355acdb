/*
 * Answers questions about the pedal's model codes, packet sizes and flash layout from the constant
 * tables in the header. The five regions are looked up by name during compilation, so the getters
 * only read constants and a misspelt name stops the build.
 */
#include "protocol/DeviceFirmData.h"

#include <stdexcept>

namespace
{
// A name the flash map lacks does not compile: the lookup throws during constant evaluation.
constexpr const FlashRegion& region (std::string_view name)
{
    // Looking up by name keeps the getters independent of the order of rows in flashMap, where FS
    // stands before Main.
    const int index = flashRegionNamed (name);
    return index >= 0 ? flashMap[index] : throw std::logic_error ("no such flash region");
}

constexpr const FlashRegion& boot = region ("Boot");
constexpr const FlashRegion& mainCode = region ("Main");
constexpr const FlashRegion& mainInfo = region ("MainInfo");
constexpr const FlashRegion& fileSystem = region ("FS");
constexpr const FlashRegion& preset = region ("Preset");

// The casts to int lose nothing: the highest region, Preset, ends at 0x3FC000 + 0x004000 =
// 0x400000.
constexpr int addressOf (const FlashRegion& r) { return static_cast<int> (r.address); }
constexpr int sizeOf (const FlashRegion& r) { return static_cast<int> (r.size); }
} // namespace

// The size in bytes is the count only because each code is one byte; a wider element type would
// need a division.
int DeviceFirmData::getDeviceNum() { return static_cast<int> (sizeof (tarqDeviceId)); }

int DeviceFirmData::getDeviceId (int position)
{
    // Tested unsigned, so negative positions fall outside too.
    return static_cast<unsigned int> (position) < static_cast<unsigned int> (getDeviceNum())
               ? tarqDeviceId[position]
               : 0;
}

int DeviceFirmData::getPacketSize() { return imageBytesPerPacket; }
int DeviceFirmData::getSizeSendbuffer() { return sendBufferBytes; }

int DeviceFirmData::getBootRomDataAddress() { return addressOf (boot); }
int DeviceFirmData::getBootRomDataSize() { return sizeOf (boot); }
int DeviceFirmData::getMainRomDataAddress() { return addressOf (mainCode); }
int DeviceFirmData::getMainRomDataSize() { return sizeOf (mainCode); }
int DeviceFirmData::getMainInfoRomDataAddress() { return addressOf (mainInfo); }
int DeviceFirmData::getMainInfoRomDataSize() { return sizeOf (mainInfo); }
int DeviceFirmData::getFSRomDataAddress() { return addressOf (fileSystem); }
int DeviceFirmData::getFSRomDataSize() { return sizeOf (fileSystem); }
int DeviceFirmData::getPresetRomDataAddress() { return addressOf (preset); }
int DeviceFirmData::getPresetRomDataSize() { return sizeOf (preset); }
