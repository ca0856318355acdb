#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The application's look: the framework's classic look, for which the panel's colours (light
// grey panel, grey buttons, dark text) were chosen. Button captions are made to fit their
// button: the panel's "Execute" button is only 50 pixels wide.
class UpdaterLookAndFeel final : public juce::LookAndFeel_V2
{
public:
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;
};
