// MainComponent::loadImages: the five images found, checked and loaded at start-up.

#include "images/ExpectedDigests.h"
#include "images/MyMacUtility.h"
#include "images/ResourceFiles.h"
#include "panel/MainComponent.h"
#include "platform/MessageBoxes.h"
#include "protocol/DeviceFirmData.h"

#include <optional>
#include <cstdint>
#include <iterator>

void MainComponent::loadImages()
{
    // The panel's block, readiness flag and built-in digest of each region's image, in
    // flashMap's order, which is the order they load in.
    struct Image
    {
        juce::MemoryBlock MainComponent::*block;
        bool MainComponent::*ready;
        const char* const* expectedDigest;
    };

    static constexpr Image images[] = {
        { &MainComponent::bootImage,     &MainComponent::bootReady,     &ExpectedDigests::boot },
        { &MainComponent::fsImage,       &MainComponent::fsReady,       &ExpectedDigests::fs },
        { &MainComponent::mainImage,     &MainComponent::mainReady,     &ExpectedDigests::main },
        { &MainComponent::mainInfoImage, &MainComponent::mainInfoReady, &ExpectedDigests::mainInfo },
        { &MainComponent::presetImage,   &MainComponent::presetReady,   &ExpectedDigests::preset },
    };
    static_assert (std::size (images) == std::size (flashMap));

    for (int i = 0; i < flashRegionCount; ++i)
    {
        const auto& region = flashMap[i];
        const auto& image = images[i];
        auto& block = this->*image.block;
        const juce::String word (region.name);

        // An image longer than its region would run over the next one (or off the flash):
        // refused from the file's length before it is read, so "Execute" never erases the
        // pedal for it and a huge file costs nothing.
        const auto regionSize = static_cast<std::uint64_t> (region.size);

        std::optional<UpdateOutcome> failure;
        juce::String digest;
        const auto result = MyMacUtility::loadBinaryData (services.resources, region.resourceName, *image.expectedDigest,
                                                          block, regionSize, &digest);
        services.observer.imageChecked (region.resourceName, *image.expectedDigest, digest, result == MyMacUtility::loaded);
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
            this->*image.ready = false;
        }

        totalBytes += static_cast<std::int32_t> (block.getSize());
    }
}
