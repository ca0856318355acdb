#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Every box the updater shows goes through here. The application shows a modal
// juce::AlertWindow with an "OK" button and returns when the user has dismissed it; tests
// record what would have been shown.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;

    // Called on the message thread (start-up, handlers) and on the update thread. On the
    // update thread it returns when the box is dismissed, or early once that thread is asked
    // to exit or the message loop has stopped.
    virtual void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) = 0;

    // A question with two buttons, on the message thread only; the second button is the
    // default (Escape and Return take it), so a hasty key press keeps the safe course. True
    // for the first button.
    virtual bool ask (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                      const juce::String& secondButton) = 0;
};

class AlertWindowMessageBoxes final : public MessageBoxes
{
public:
    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override;
    bool ask (const juce::String& title, const juce::String& message, const juce::String& firstButton,
              const juce::String& secondButton) override;
};
