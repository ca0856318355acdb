// MainComponent::loadImages: the five images found, checked and loaded at start-up.

#include "images/ExpectedDigests.h"
#include "images/MyMacUtility.h"
#include "images/ResourceFiles.h"
#include "panel/MainComponent.h"
#include "platform/MessageBoxes.h"
#include "protocol/DeviceFirmData.h"

#include <algorithm>
#include <optional>
#include <cstdint>

void MainComponent::loadImages()
{
    // The five images in load order: resource, block, readiness flag, the word its boxes use,
    // its built-in digest and the size of the flash region it is written to.
    struct Image
    {
        const char* resourceName;
        juce::MemoryBlock MainComponent::*block;
        bool MainComponent::*ready;
        const char* word;
        const char* const* expectedDigest;
        int (*regionSize)();
    };

    static constexpr Image images[] = {
        { "BOOT",     &MainComponent::bootImage,     &MainComponent::bootReady,     "Boot",     &ExpectedDigests::boot,     &DeviceFirmData::getBootRomDataSize },
        { "FS",       &MainComponent::fsImage,       &MainComponent::fsReady,       "FS",       &ExpectedDigests::fs,       &DeviceFirmData::getFSRomDataSize },
        { "MAIN",     &MainComponent::mainImage,     &MainComponent::mainReady,     "Main",     &ExpectedDigests::main,     &DeviceFirmData::getMainRomDataSize },
        { "MAININFO", &MainComponent::mainInfoImage, &MainComponent::mainInfoReady, "MainInfo", &ExpectedDigests::mainInfo, &DeviceFirmData::getMainInfoRomDataSize },
        { "PRESET",   &MainComponent::presetImage,   &MainComponent::presetReady,   "Preset",   &ExpectedDigests::preset,   &DeviceFirmData::getPresetRomDataSize },
    };

    for (const auto& image : images)
    {
        auto& block = this->*image.block;
        const juce::String word (image.word);

        // An image longer than its region would run over the next one (or off the flash):
        // refused from the file's length before it is read, so "Execute" never erases the
        // pedal for it and a huge file costs nothing.
        const auto regionSize = static_cast<std::uint64_t> (std::max (0, image.regionSize()));

        std::optional<UpdateOutcome> failure;
        switch (MyMacUtility::loadBinaryData (services.resources, image.resourceName, *image.expectedDigest, block, regionSize))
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
