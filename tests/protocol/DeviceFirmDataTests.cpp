/*
 * Checks the device constants and the flash layout against literal values kept in the test, so a
 * changed number in the program shows up as a mismatch. The DeviceConstant tests hold the getters,
 * the identity reply verdict, flashMap and the erase requests against the pedal table. The
 * FlashMap tests take the regions from the getters and check how they fit together: order,
 * overlap, packet alignment and total span. Two parameterized suites probe the lookups at their
 * edges, getDeviceId outside its list and flashRegionAt on both sides of region boundaries.
 */
#include "protocol/DeviceFirmData.h"
#include "protocol/SysExMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The pedal as its description fixes it, written once: every check below reads these.
namespace pedal
{
// The order counts: getDeviceId is compared position by position, and the first code goes into the
// erase requests.
constexpr int modelCodes[] = { 0x65, 0x62 };
constexpr int packetSize = 4096;
constexpr int sendBufferSize = 65536;

struct Region
{
    const char* name;
    const char* image;
    std::uint32_t address;
    std::uint32_t size;
    // Pointers to the getters let one loop check each row against its own pair of functions.
    int (*addressGetter)();
    int (*sizeGetter)();
};

// Boot to FS are contiguous, for example 0x23000 + 0x81000 = 0xA4000, where MainInfo starts. FS
// ends at 0x3BA000 and Preset starts at 0x3FC000, which leaves 0x42000 bytes in no region.
const Region regions[] = {
    { "Boot", "BOOT", 0x0, 0x23000, &DeviceFirmData::getBootRomDataAddress, &DeviceFirmData::getBootRomDataSize },
    { "Main", "MAIN", 0x23000, 0x81000, &DeviceFirmData::getMainRomDataAddress, &DeviceFirmData::getMainRomDataSize },
    { "MainInfo", "MAININFO", 0xA4000, 0x1000, &DeviceFirmData::getMainInfoRomDataAddress, &DeviceFirmData::getMainInfoRomDataSize },
    { "FS", "FS", 0xA5000, 0x315000, &DeviceFirmData::getFSRomDataAddress, &DeviceFirmData::getFSRomDataSize },
    { "Preset", "PRESET", 0x3FC000, 0x4000, &DeviceFirmData::getPresetRomDataAddress, &DeviceFirmData::getPresetRomDataSize },
};
} // namespace pedal

// Splits a value into five groups of seven bits, lowest first, so that each byte stays below 0x80
// as SysEx data must. Five groups hold 35 bits, enough for a 32-bit value: 0x23000 gives 00 60 08
// 00 00.
std::vector<std::uint8_t> septets (std::uint32_t value)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 5; ++i, value >>= 7)
        out.push_back (static_cast<std::uint8_t> (value & 0x7F));
    return out;
}

TEST (DeviceConstant, theTransferSizesAreThePedalsOwn)
{
    EXPECT_EQ (DeviceFirmData::getPacketSize(), pedal::packetSize);
    EXPECT_EQ (DeviceFirmData::getSizeSendbuffer(), pedal::sendBufferSize);
}

TEST (DeviceConstant, exactlyThePedalsModelCodesAreAcceptedInAnIdentityReply)
{
    // A different count ends the test here, since the loop takes its bound from getDeviceNum and
    // could otherwise read past modelCodes.
    ASSERT_EQ (DeviceFirmData::getDeviceNum(), static_cast<int> (std::size (pedal::modelCodes)));
    for (int position = 0; position < DeviceFirmData::getDeviceNum(); ++position)
        EXPECT_EQ (DeviceFirmData::getDeviceId (position), pedal::modelCodes[position]) << "position " << position;

    // What the listener makes of an identity reply carrying each model code.
    for (int code = 0; code < 0x80; ++code)
    {
        // The code runs from 0x00 to 0x7F, the whole range of a SysEx data byte, so the 126 codes
        // that are not the pedal's must be refused.
        const std::uint8_t reply[] = { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, static_cast<std::uint8_t> (code), 0x00,
                                       0x00, 0x00, '1', '.', '2', '1', 0xF7 };
        const auto verdict = sysex::readReply (reply, static_cast<int> (sizeof (reply)), 0);
        const bool accepted = std::find (std::begin (pedal::modelCodes), std::end (pedal::modelCodes), code)
                              != std::end (pedal::modelCodes);
        EXPECT_EQ (verdict.kind, accepted ? sysex::ReplyVerdict::Kind::identityAccepted
                                          : sysex::ReplyVerdict::Kind::identityRefused)
            << "model code " << code;
        if (accepted)
        {
            EXPECT_EQ (verdict.modelCode, code);
        }
    }
}

TEST (DeviceConstant, eachRegionLiesWhereThePedalHasIt)
{
    ASSERT_EQ (flashRegionCount, static_cast<int> (std::size (pedal::regions)));
    for (const auto& region : pedal::regions)
    {
        SCOPED_TRACE (region.name);
        EXPECT_EQ (static_cast<std::uint32_t> (region.addressGetter()), region.address);
        EXPECT_EQ (static_cast<std::uint32_t> (region.sizeGetter()), region.size);

        // The flash map the flash process reads, and the image written there.
        const int index = flashRegionNamed (region.name);
        // The index is used on flashMap next, so a negative one has to end the test here.
        ASSERT_GE (index, 0);
        EXPECT_EQ (flashMap[index].address, region.address);
        EXPECT_EQ (flashMap[index].size, region.size);
        EXPECT_STREQ (flashMap[index].resourceName, region.image);
    }
}

// The erase request for each step of the flash process, byte by byte: the whole region from
// its first address.
TEST (DeviceConstant, theEraseRequestsOfTheFlashProcessCoverExactlyThePedalsRegions)
{
    std::vector<std::string> erased;
    for (const auto& step : flashProcess)
    {
        if (step.process != _RomProcess::erase)
            continue;
        const auto& mapped = flashMap[step.region];
        // The names are compared as strings because both are char pointers, and == on those would
        // compare addresses.
        const auto region = std::find_if (std::begin (pedal::regions), std::end (pedal::regions),
                                          [&] (const auto& r) { return std::string (r.name) == mapped.name; });
        ASSERT_NE (region, std::end (pedal::regions)) << mapped.name;
        erased.push_back (region->name);

        // 0xEE occurs nowhere in the expected body, so a byte the builder left unwritten among the
        // first 14 shows up as a difference. The 14 are four leading bytes, then five septets each
        // for address and size.
        std::vector<std::uint8_t> body (sysex::eraseBodyLength + 8, 0xEE);
        ASSERT_EQ (sysex::buildEraseBody (body.data(), static_cast<std::uint8_t> (pedal::modelCodes[0]), mapped.address, mapped.size),
                   14);
        body.resize (14);
        std::vector<std::uint8_t> expected { 0x52, 0x00, static_cast<std::uint8_t> (pedal::modelCodes[0]), 0x0A };
        for (const auto value : { region->address, region->size })
            for (const auto septet : septets (value))
                expected.push_back (septet);
        EXPECT_EQ (body, expected) << region->name;
    }
    // Sorting takes the order of the steps out of the comparison, while a region erased twice or
    // left out still changes the list.
    std::sort (erased.begin(), erased.end());
    EXPECT_EQ (erased, (std::vector<std::string> { "Boot", "FS", "Main", "MainInfo", "Preset" })) << "each region erased once";
}

struct ModelCodeCase
{
    int position;
    int modelCode;
};

class AcceptedModelCode : public ::testing::TestWithParam<ModelCodeCase>
{
};

// Zero is neither of the pedal's codes, so it cannot be mistaken for an entry of the list.
TEST_P (AcceptedModelCode, isTheCodeAtThatPositionOrZeroOutsideTheList)
{
    EXPECT_EQ (DeviceFirmData::getDeviceId (GetParam().position), GetParam().modelCode);
}

// Besides the two valid positions, this tries the first ones past the end, negative ones and the
// extremes of int; a check of the upper bound alone would let -1 through.
INSTANTIATE_TEST_SUITE_P (Positions, AcceptedModelCode,
                          ::testing::Values (ModelCodeCase { 0, 0x65 }, ModelCodeCase { 1, 0x62 },
                                             ModelCodeCase { 2, 0 }, ModelCodeCase { 3, 0 },
                                             ModelCodeCase { -1, 0 }, ModelCodeCase { INT_MIN, 0 },
                                             ModelCodeCase { INT_MAX, 0 }));

//==============================================================================
struct Region
{
    const char* name;
    // The getters return int; long long keeps the sum in end() from overflowing.
    long long address;
    long long size;
    // One past the last byte, so touching neighbours have end() equal to the next address.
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
    // Each region is compared with the one before it, so this relies on the list being in flash
    // order.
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
    // Visits each of the 10 pairs once, whatever the order of the list. Ends are exclusive, so <=
    // lets regions that merely touch pass.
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
        // Checked on its own because a size of 0 would pass the remainder test below. FS, for
        // example, is 0x315000 / 0x1000 = 789 packets.
        EXPECT_GT (region.size, 0);
        EXPECT_EQ (region.address % packet, 0);
        EXPECT_EQ (region.size % packet, 0);
    }
}

TEST (FlashMap, spansFourMebibytesWithPresetAsTheLastSixteenKibibytes)
{
    const auto regions = regionsFromGetters();
    // 0x3FC000 + 0x4000 = 0x400000, so Preset ends exactly where the flash does.
    EXPECT_EQ (regions.back().end(), fourMiB);
    EXPECT_EQ (regions.back().size, 16 * 1024);
    EXPECT_EQ (flashSize, static_cast<std::uint32_t> (fourMiB));
}

struct AddressCase
{
    // Becomes the end of the generated test's name, so it must be unique and free of spaces and
    // punctuation.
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
    // Returns early because -1 is the right answer here and must not reach the flashMap lookup
    // below.
    if (c.region == nullptr)
    {
        EXPECT_EQ (index, -1);
        return;
    }
    ASSERT_NE (index, -1);
    EXPECT_STREQ (flashMap[index].name, c.region);
}

// The addresses sit on both sides of the boundaries: 0x22FFF is Boot's last byte and 0x23000
// Main's first, so a comparison off by one fails one of them.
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
