// MainComponent::loadImages: the five images found, checked and loaded at start-up.

#include "images/ExpectedDigests.h"
#include "images/MyMacUtility.h"
#include "images/ResourceFiles.h"
#include "panel/MainComponent.h"
#include "protocol/DeviceFirmData.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

// Ties each flash region to the MemoryBlock and ready flag of its image, and fills those blocks
// from the resource files. imageOf hands out references, so what loadImages loads or clears
// through them lands in the component's own members. createRomProcessList later takes raw data
// pointers from the same blocks, so loading has to come first and the blocks must stay unchanged
// while that list is in use. loadImages also adds up totalBytes, against which the byte counter
// measures progress.
MainComponent::RegionImage MainComponent::imageOf (int region)
{
    struct Members
    {
        std::string_view image; // its resourceName in flashMap
        juce::MemoryBlock MainComponent::*block;
        bool MainComponent::*ready;
    };
    static constexpr Members members[] = {
        { "BOOT",     &MainComponent::bootImage,     &MainComponent::bootReady },
        { "FS",       &MainComponent::fsImage,       &MainComponent::fsReady },
        { "MAIN",     &MainComponent::mainImage,     &MainComponent::mainReady },
        { "MAININFO", &MainComponent::mainInfoImage, &MainComponent::mainInfoReady },
        { "PRESET",   &MainComponent::presetImage,   &MainComponent::presetReady },
    };
    // Reorders the table at compile time to follow flashMap, so a region number indexes it
    // directly and the order of the rows above doesn't matter.
    static constexpr auto byRegion = [] {
        std::array<Members, flashRegionCount> ordered {};
        for (int i = 0; i < flashRegionCount; ++i)
            for (const auto& m : members)
                if (m.image == flashMap[i].resourceName)
                    ordered[static_cast<size_t> (i)] = m;
        return ordered;
    }();
    // A region whose resourceName matches no row keeps a value-initialised entry with a null
    // block. Renaming "FS" in flashMap alone, for example, stops the build here instead of
    // dereferencing a null member pointer at run time.
    static_assert (std::size (members) == flashRegionCount && [] {
                       for (const auto& m : byRegion)
                           if (m.block == nullptr)
                               return false;
                       return true;
                   }(),
                   "one image member per flash region, each named by the region's image");

    jassert (juce::isPositiveAndBelow (region, flashRegionCount));
    const auto& m = byRegion[static_cast<size_t> (region)];
    return { this->*m.block, this->*m.ready };
}

void MainComponent::loadImages()
{
    for (int i = 0; i < flashRegionCount; ++i)
    {
        const auto& region = flashMap[i];
        const auto image = imageOf (i);
        auto& block = image.block;
        const char* const expectedDigest = ExpectedDigests::byRegion[static_cast<size_t> (i)];
        const juce::String word (region.name);

        // An image longer than its region would run over the next one (or off the flash):
        // refused from the file's length before it is read, so "Execute" never erases the
        // pedal for it and a huge file costs nothing.
        const auto regionSize = static_cast<std::uint64_t> (region.size);

        // Stays empty when the image loaded.
        std::optional<UpdateOutcome> failure;
        juce::String digest;
        const auto result = MyMacUtility::loadBinaryData (services.resources, region.resourceName, expectedDigest,
                                                          block, regionSize, &digest);
        services.observer.imageChecked (region.resourceName, expectedDigest, digest, result == MyMacUtility::loaded);
        switch (result)
        {
            case MyMacUtility::loaded:         break;
            case MyMacUtility::notFound:       failure = UpdateOutcome::imageMissing; break;
            case MyMacUtility::readFailed:     failure = UpdateOutcome::imageUnreadable; break;
            case MyMacUtility::digestMismatch: failure = UpdateOutcome::imageDamaged; break;
            case MyMacUtility::tooLarge:       failure = UpdateOutcome::imageTooLarge; break;
        }

        if (failure)
        {
            report (*failure, word);
            // The flag is only ever cleared here, and the loop goes on, so each bad image gets its
            // own report.
            image.ready = false;
        }

        // Adds to the running total without resetting it, so a second call would count the images
        // twice.
        totalBytes += static_cast<std::int32_t> (block.getSize());
    }
}
