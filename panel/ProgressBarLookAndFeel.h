#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the update's progress bar: a flat background, a glass lozenge as long as the progress
// (clamped to the bar, so never the animated busy pattern) and the percentage over it.
class ProgressBarLookAndFeel final : public juce::LookAndFeel_V2
{
public:
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;
};
