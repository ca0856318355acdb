#include "protocol/DeviceFirmData.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
struct ConstantCase
{
    const char* name;
    int (*getter)();
    int expected;
};

class DeviceConstant : public ::testing::TestWithParam<ConstantCase>
{
};

TEST_P (DeviceConstant, hasItsFixedValue)
{
    EXPECT_EQ (GetParam().getter(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    Getters, DeviceConstant,
    ::testing::Values (ConstantCase { "deviceNum", &DeviceFirmData::getDeviceNum, 2 },
                       ConstantCase { "packetSize", &DeviceFirmData::getPacketSize, 4096 },
                       ConstantCase { "sendBuffer", &DeviceFirmData::getSizeSendbuffer, 65536 },
                       ConstantCase { "bootAddress", &DeviceFirmData::getBootRomDataAddress, 0x0 },
                       ConstantCase { "bootSize", &DeviceFirmData::getBootRomDataSize, 0x23000 },
                       ConstantCase { "mainAddress", &DeviceFirmData::getMainRomDataAddress, 0x23000 },
                       ConstantCase { "mainSize", &DeviceFirmData::getMainRomDataSize, 0x81000 },
                       ConstantCase { "mainInfoAddress", &DeviceFirmData::getMainInfoRomDataAddress, 0xA4000 },
                       ConstantCase { "mainInfoSize", &DeviceFirmData::getMainInfoRomDataSize, 0x1000 },
                       ConstantCase { "fsAddress", &DeviceFirmData::getFSRomDataAddress, 0xA5000 },
                       ConstantCase { "fsSize", &DeviceFirmData::getFSRomDataSize, 0x315000 },
                       ConstantCase { "presetAddress", &DeviceFirmData::getPresetRomDataAddress, 0x3FC000 },
                       ConstantCase { "presetSize", &DeviceFirmData::getPresetRomDataSize, 0x4000 }),
    [] (const auto& row) { return std::string (row.param.name); });

struct ModelCodeCase
{
    int position;
    int modelCode;
};

class AcceptedModelCode : public ::testing::TestWithParam<ModelCodeCase>
{
};

TEST_P (AcceptedModelCode, isTheCodeAtThatPositionOrZeroOutsideTheList)
{
    EXPECT_EQ (DeviceFirmData::getDeviceId (GetParam().position), GetParam().modelCode);
}

INSTANTIATE_TEST_SUITE_P (Positions, AcceptedModelCode,
                          ::testing::Values (ModelCodeCase { 0, 0x65 }, ModelCodeCase { 1, 0x62 },
                                             ModelCodeCase { 2, 0 }, ModelCodeCase { 3, 0 },
                                             ModelCodeCase { -1, 0 }, ModelCodeCase { INT_MIN, 0 },
                                             ModelCodeCase { INT_MAX, 0 }));

//==============================================================================
struct Region
{
    const char* name;
    long long address;
    long long size;
    long long end() const { return address + size; }
};

// In flash order, as the getters give them.
std::vector<Region> regionsFromGetters()
{
    return { { "Boot", DeviceFirmData::getBootRomDataAddress(), DeviceFirmData::getBootRomDataSize() },
             { "Main", DeviceFirmData::getMainRomDataAddress(), DeviceFirmData::getMainRomDataSize() },
             { "MainInfo", DeviceFirmData::getMainInfoRomDataAddress(), DeviceFirmData::getMainInfoRomDataSize() },
             { "FS", DeviceFirmData::getFSRomDataAddress(), DeviceFirmData::getFSRomDataSize() },
             { "Preset", DeviceFirmData::getPresetRomDataAddress(), DeviceFirmData::getPresetRomDataSize() } };
}

constexpr long long fourMiB = 4LL * 1024 * 1024;

TEST (FlashMap, regionsFollowOneAnotherWithOnlyTheGapAfterFS)
{
    const auto regions = regionsFromGetters();
    EXPECT_EQ (regions.front().address, 0);
    for (size_t i = 1; i < regions.size(); ++i)
    {
        SCOPED_TRACE (regions[i].name);
        if (std::string (regions[i].name) == "Preset")
            EXPECT_GT (regions[i].address, regions[i - 1].end()) << "unmapped flash lies between FS and Preset";
        else
            EXPECT_EQ (regions[i].address, regions[i - 1].end());
    }
}

TEST (FlashMap, noTwoRegionsOverlap)
{
    const auto regions = regionsFromGetters();
    for (size_t i = 0; i < regions.size(); ++i)
        for (size_t j = i + 1; j < regions.size(); ++j)
            EXPECT_TRUE (regions[i].end() <= regions[j].address || regions[j].end() <= regions[i].address)
                << regions[i].name << " and " << regions[j].name;
}

TEST (FlashMap, everyAddressAndSizeIsAWholeNumberOfPackets)
{
    const long long packet = DeviceFirmData::getPacketSize();
    for (const auto& region : regionsFromGetters())
    {
        SCOPED_TRACE (region.name);
        EXPECT_GT (region.size, 0);
        EXPECT_EQ (region.address % packet, 0);
        EXPECT_EQ (region.size % packet, 0);
    }
}

TEST (FlashMap, spansFourMebibytesWithPresetAsTheLastSixteenKibibytes)
{
    const auto regions = regionsFromGetters();
    EXPECT_EQ (regions.back().end(), fourMiB);
    EXPECT_EQ (regions.back().size, 16 * 1024);
    EXPECT_EQ (flashSize, static_cast<std::uint32_t> (fourMiB));
}

struct AddressCase
{
    const char* name;
    std::uint32_t address;
    const char* region; // nullptr: outside every region
};

class RegionAt : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P (RegionAt, isTheRegionHoldingTheAddress)
{
    const auto& c = GetParam();
    const int index = flashRegionAt (c.address);
    if (c.region == nullptr)
    {
        EXPECT_EQ (index, -1);
        return;
    }
    ASSERT_NE (index, -1);
    EXPECT_STREQ (flashMap[index].name, c.region);
}

INSTANTIATE_TEST_SUITE_P (
    Addresses, RegionAt,
    ::testing::Values (AddressCase { "start", 0x0, "Boot" }, AddressCase { "lastOfBoot", 0x22FFF, "Boot" },
                       AddressCase { "firstOfMain", 0x23000, "Main" }, AddressCase { "lastOfMain", 0xA3FFF, "Main" },
                       AddressCase { "mainInfo", 0xA4000, "MainInfo" }, AddressCase { "firstOfFS", 0xA5000, "FS" },
                       AddressCase { "lastOfFS", 0x3B9FFF, "FS" }, AddressCase { "firstOfTheGap", 0x3BA000, nullptr },
                       AddressCase { "lastOfTheGap", 0x3FBFFF, nullptr }, AddressCase { "firstOfPreset", 0x3FC000, "Preset" },
                       AddressCase { "lastOfPreset", 0x3FFFFF, "Preset" }, AddressCase { "pastTheFlash", 0x400000, nullptr },
                       AddressCase { "top", 0xFFFFFFFFu, nullptr }),
    [] (const auto& row) { return std::string (row.param.name); });

} // namespace
