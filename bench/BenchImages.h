#pragma once

#include "protocol/DeviceFirmData.h"
#include "tests/support/MainComponentProbe.h"

#include <cstdint>
#include <utility>

// Puts random images into the panel in place of the shipped ones: each its flash region's size
// divided by shrink (1: the largest images the pedal takes). Returns the new total.
inline std::int32_t fillPanelWithRandomImages (MainComponentProbe& probe, std::uint32_t shrink = 1)
{
    const std::pair<juce::MemoryBlock*, int> images[] = {
        { &probe.bootImage(), 0 }, { &probe.mainImage(), 1 }, { &probe.mainInfoImage(), 2 },
        { &probe.fsImage(), 3 },   { &probe.presetImage(), 4 },
    };
    std::int32_t total = 0;
    for (const auto& [image, region] : images)
    {
        juce::MemoryBlock block (flashMap[region].size / shrink);
        juce::Random random (region + 1);
        random.fillBitsRandomly (block.getData(), block.getSize());
        *image = block;
        total += static_cast<std::int32_t> (image->getSize());
    }
    probe.setTotalBytes (total);
    return total;
}
