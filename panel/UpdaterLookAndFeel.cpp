/*
 * Draws a button's caption on a single line, settling the font height first, since the drawing
 * call itself is told not to squeeze the text.
 */
#include "panel/UpdaterLookAndFeel.h"

void UpdaterLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    constexpr int sideIndent = 4;
    constexpr float smallestFontHeight = 9.0f;

    // A button 50 pixels wide leaves 42 for the caption.
    const int textWidth = button.getWidth() - 2 * sideIndent;
    if (textWidth <= 0)
        return;

    // Shrink the classic caption font until the whole caption fits, rather than cutting it
    // to "Exec...".
    auto font = getTextButtonFont (button, button.getHeight());
    const auto text = button.getButtonText();
    // The height is tested before each step, so a start at 9.2 can still end at 8.7. At the floor
    // the caption may remain too wide.
    while (font.getStringWidthFloat (text) > static_cast<float> (textWidth) && font.getHeight() > smallestFontHeight)
        font.setHeight (font.getHeight() - 0.5f);

    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (text, sideIndent, 0, textWidth, button.getHeight(), juce::Justification::centred, 1, 1.0f);
}
