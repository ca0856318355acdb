#pragma once

#include "engine/NextStep.h"
#include "platform/MessageBoxes.h"

#include <atomic>
#include <functional>

// The window's boxes, with one more after an update that ended with the pedal's flash touched:
// once the error box is dismissed, what the pedal now holds, what to do next and where the log
// is. Only "Exit" is left enabled then, and a person with an erased pedal in front of them
// would otherwise have to guess. It reads what the pedal was left in from the update's state.
class NextStepBoxes final : public MessageBoxes
{
public:
    // logFile: the log being written, or none.
    NextStepBoxes (MessageBoxes& boxes, const UpdateState& state, std::function<juce::File()> logFile);

    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override;
    bool ask (const juce::String& title, const juce::String& message, const juce::String& firstButton,
              const juce::String& secondButton) override;

    // The second box's text for this ending; empty when the flash was not touched.
    static juce::String followUpText (UpdateOutcome ending, const UpdateReach& reach, const juce::File& log);
    static constexpr const char* followUpTitle = "The pedal after this error";

private:
    MessageBoxes& boxes;
    const UpdateState& state;
    const std::function<juce::File()> logFile;
    std::atomic<bool> followedUp { false };
};
