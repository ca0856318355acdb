#include "protocol/DeviceFirmData.h"

namespace
{
constexpr int packetSize = 0x1000;
constexpr int sendBufferSize = 0x10000;

constexpr int regionAddress (int index) { return static_cast<int> (flashMap[index].address); }
constexpr int regionSize (int index) { return static_cast<int> (flashMap[index].size); }
enum RegionIndex { boot, mainCode, mainInfo, fileSystem, preset };
} // namespace

int DeviceFirmData::getDeviceNum() { return static_cast<int> (sizeof (tarqDeviceId)); }

int DeviceFirmData::getDeviceId (int position)
{
    // Tested unsigned, so negative positions fall outside too.
    return static_cast<unsigned int> (position) < static_cast<unsigned int> (getDeviceNum())
               ? tarqDeviceId[position]
               : 0;
}

int DeviceFirmData::getPacketSize() { return packetSize; }
int DeviceFirmData::getSizeSendbuffer() { return sendBufferSize; }

int DeviceFirmData::getBootRomDataAddress() { return regionAddress (boot); }
int DeviceFirmData::getBootRomDataSize() { return regionSize (boot); }
int DeviceFirmData::getMainRomDataAddress() { return regionAddress (mainCode); }
int DeviceFirmData::getMainRomDataSize() { return regionSize (mainCode); }
int DeviceFirmData::getMainInfoRomDataAddress() { return regionAddress (mainInfo); }
int DeviceFirmData::getMainInfoRomDataSize() { return regionSize (mainInfo); }
int DeviceFirmData::getFSRomDataAddress() { return regionAddress (fileSystem); }
int DeviceFirmData::getFSRomDataSize() { return regionSize (fileSystem); }
int DeviceFirmData::getPresetRomDataAddress() { return regionAddress (preset); }
int DeviceFirmData::getPresetRomDataSize() { return regionSize (preset); }
