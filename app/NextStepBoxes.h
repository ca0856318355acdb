#pragma once

#include "engine/NextStep.h"
#include "platform/MessageBoxes.h"

#include <atomic>
#include <functional>

// The window's boxes, with one more after an update that ended with the pedal's flash touched:
// once the error box is dismissed, what the pedal now holds, what to do next and where the log
// is. Only "Exit" is left enabled then, and a person with an erased pedal in front of them
// would otherwise have to guess. It follows the update (as an observer, passing everything on
// to next) to know what the pedal was left in.
class NextStepBoxes final : public MessageBoxes, public UpdateObserver
{
public:
    // logFile: the log being written, or none.
    NextStepBoxes (MessageBoxes& boxes, std::function<juce::File()> logFile, UpdateObserver* next = nullptr);

    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override;
    bool ask (const juce::String& title, const juce::String& message, const juce::String& firstButton,
              const juce::String& secondButton) override;

    void phaseStarted (UpdatePhase phase, int region) override;
    void progressed (std::int32_t written, std::int32_t total) override;
    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override;
    void imageChecked (const juce::String& name, const juce::String& expectedDigest,
                       const juce::String& actualDigest, bool matched) override;
    void requestRefused (UpdatePhase phase, int status) override;
    void identityRefused (int modelCode) override;
    void outputFailed (const PortFailure& failure) override;

    // The second box's text for this ending; empty when the flash was not touched.
    static juce::String followUpText (UpdateOutcome ending, const UpdateReach& reach, const juce::File& log);
    static constexpr const char* followUpTitle = "The pedal after this error";

private:
    MessageBoxes& boxes;
    const std::function<juce::File()> logFile;
    UpdateObserver* next;
    UpdateTracker tracker;
    std::atomic<bool> followedUp { false };
};
