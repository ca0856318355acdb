#include "images/ExpectedDigests.h"
#include "images/MyMacUtility.h"
#include "images/ResourceFiles.h"
#include "panel/MainComponent.h"
#include "platform/MessageBoxes.h"
#include "protocol/DeviceFirmData.h"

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

        juce::String failure;
        switch (MyMacUtility::loadBinaryData (services.resources, image.resourceName, *image.expectedDigest, block))
        {
            case MyMacUtility::loaded:         break;
            case MyMacUtility::notFound:       failure = word + " file doesn't exist."; break;
            case MyMacUtility::readFailed:     failure = "Failed to load " + word + " file."; break;
            case MyMacUtility::digestMismatch: failure = "Invalid " + word + " file."; break;
        }

        // An image longer than its region would run over the next one (or off the flash):
        // refused here, so "Execute" never erases the pedal for it.
        if (failure.isEmpty() && block.getSize() > static_cast<size_t> (image.regionSize()))
        {
            failure = word + " file is too large.";
            block.reset();
        }

        if (failure.isNotEmpty())
        {
            services.boxes.showError (failure);
            this->*image.ready = false;
        }

        totalBytes += static_cast<std::int32_t> (block.getSize());
    }
}
