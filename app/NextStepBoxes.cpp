#include "app/NextStepBoxes.h"

namespace
{
juce::String sentence (const juce::String& label, const juce::String& text)
{
    return label + text + ".";
}
} // namespace

NextStepBoxes::NextStepBoxes (MessageBoxes& b, std::function<juce::File()> f, UpdateObserver* n)
    : boxes (b), logFile (std::move (f)), next (n)
{
}

juce::String NextStepBoxes::followUpText (UpdateOutcome ending, const UpdateReach& reach, const juce::File& log)
{
    // An untouched pedal needs no word, unless the MIDI output failed: then the system's reason
    // and what to do about it are what the box alone does not say.
    if ((pedalStateAfter (reach) == PedalState::untouched && reach.output.kind == PortFailure::Kind::none)
        || ending == UpdateOutcome::completed || ending == UpdateOutcome::interrupted)
        return {};
    const auto step = nextStep (ending, reach, NextStepReader::window);
    if (step.next.isEmpty())
        return {};
    juce::String text = sentence ("The pedal: ", step.pedal) + "\n\n" + sentence ("Next: ", step.next);
    if (step.happened.isNotEmpty())
        text << "\n\n" << sentence ("Failed: ", step.happened);
    if (log != juce::File())
        text << "\n\nEvery request and answer is in the log:\n" << log.getFullPathName();
    return text;
}

void NextStepBoxes::show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    boxes.show (icon, title, message);
    if (icon != juce::MessageBoxIconType::WarningIcon)
        return;
    // Not once the window is closing: the box was cut short, and no one would read this one.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (juce::Thread::currentThreadShouldExit() || messageManager == nullptr || messageManager->hasStopMessageBeenSent())
        return;
    const auto ending = tracker.ending();
    if (! ending)
        return;
    const auto text = followUpText (*ending, tracker.reach(), logFile ? logFile() : juce::File());
    if (text.isEmpty() || followedUp.exchange (true))
        return;
    boxes.show (juce::MessageBoxIconType::InfoIcon, followUpTitle, text);
}

bool NextStepBoxes::ask (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                         const juce::String& secondButton)
{
    return boxes.ask (title, message, firstButton, secondButton);
}

void NextStepBoxes::phaseStarted (UpdatePhase phase, int region)
{
    tracker.phaseStarted (phase, region);
    if (next != nullptr)
        next->phaseStarted (phase, region);
}

void NextStepBoxes::progressed (std::int32_t written, std::int32_t total)
{
    tracker.progressed (written, total);
    if (next != nullptr)
        next->progressed (written, total);
}

void NextStepBoxes::outcomeReported (UpdateOutcome outcome, const juce::String& text)
{
    tracker.outcomeReported (outcome, text);
    if (next != nullptr)
        next->outcomeReported (outcome, text);
}

void NextStepBoxes::imageChecked (const juce::String& name, const juce::String& expectedDigest,
                                  const juce::String& actualDigest, bool matched)
{
    if (next != nullptr)
        next->imageChecked (name, expectedDigest, actualDigest, matched);
}

void NextStepBoxes::requestRefused (UpdatePhase phase, int status)
{
    tracker.requestRefused (phase, status);
    if (next != nullptr)
        next->requestRefused (phase, status);
}

void NextStepBoxes::outputFailed (const PortFailure& failure)
{
    tracker.outputFailed (failure);
    if (next != nullptr)
        next->outputFailed (failure);
}

void NextStepBoxes::identityRefused (int modelCode)
{
    tracker.identityRefused (modelCode);
    if (next != nullptr)
        next->identityRefused (modelCode);
}
