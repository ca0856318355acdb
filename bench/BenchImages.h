#pragma once

#include "protocol/DeviceFirmData.h"
#include "tests/support/MainComponentProbe.h"

#include <cstdint>
#include <tuple>

// Puts random images into the panel in place of the shipped ones: each its flash region's size
// divided by shrink (1: the largest images the pedal takes). Returns the new total.
inline std::int32_t fillPanelWithRandomImages (MainComponentProbe& probe, std::uint32_t shrink = 1)
{
    // Seeded as they always were, by the region's place in address order.
    const std::tuple<juce::MemoryBlock*, const char*, int> images[] = {
        { &probe.bootImage(), "Boot", 1 },         { &probe.mainImage(), "Main", 2 }, { &probe.mainInfoImage(), "MainInfo", 3 },
        { &probe.fsImage(), "FS", 4 },             { &probe.presetImage(), "Preset", 5 },
    };
    std::int32_t total = 0;
    for (const auto& [image, name, seed] : images)
    {
        juce::MemoryBlock block (flashMap[flashRegionNamed (name)].size / shrink);
        juce::Random random (seed);
        random.fillBitsRandomly (block.getData(), block.getSize());
        *image = block;
        total += static_cast<std::int32_t> (image->getSize());
    }
    probe.setTotalBytes (total);
    return total;
}
