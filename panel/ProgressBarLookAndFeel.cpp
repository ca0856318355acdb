/*
 * Paints the bar in layers, background first, then the lozenge, then the text, so each lies over
 * the one before.
 */
#include "panel/ProgressBarLookAndFeel.h"

void ProgressBarLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                              double progress, const juce::String& textToShow)
{
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId, false);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId, false);

    g.fillAll (background);

    // Clamped for every value, so values outside 0..1 never turn into the busy animation.
    const double length = juce::jlimit (0.0, static_cast<double> (width - 2), progress * (width - 2));
    // One pixel of background stays visible around a full bar: at width 202 the lozenge has 200
    // pixels, and progress 0.25 gives 50.
    drawGlassLozenge (g, 1.0f, 1.0f, static_cast<float> (length), static_cast<float> (height - 2), foreground,
                      0.5f, 0.0f, true, true, true, true);

    if (textToShow.isNotEmpty())
    {
        // The centred text can lie half on the lozenge and half on the background, so its colour
        // must contrast with both.
        g.setColour (juce::Colour::contrasting (background, foreground));
        g.setFont (juce::Font (static_cast<float> (height) * 0.6f, juce::Font::plain));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}
