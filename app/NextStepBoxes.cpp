#include "app/NextStepBoxes.h"

namespace
{
juce::String sentence (const juce::String& label, const juce::String& text)
{
    return label + text + ".";
}
} // namespace

NextStepBoxes::NextStepBoxes (MessageBoxes& b, const UpdateTracker& t, std::function<juce::File()> f)
    : boxes (b), tracker (t), logFile (std::move (f))
{
}

juce::String NextStepBoxes::followUpText (UpdateOutcome ending, const UpdateReach& reach, const juce::File& log)
{
    if (pedalStateAfter (reach) == PedalState::untouched || ending == UpdateOutcome::completed
        || ending == UpdateOutcome::interrupted)
        return {};
    const auto step = nextStep (ending, reach, NextStepReader::window);
    juce::String text = sentence ("The pedal: ", step.pedal) + "\n\n" + sentence ("Next: ", step.next) + "\n\n"
                        + sentence ("Failed: ", step.happened);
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
