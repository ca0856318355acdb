#include "app/NextStepBoxes.h"

namespace
{
juce::String sentence (const juce::String& label, const juce::String& text)
{
    return label + text + ".";
}
} // namespace

NextStepBoxes::NextStepBoxes (MessageBoxes& b, const UpdateState& s, std::function<juce::File()> f)
    : boxes (b), state (s), logFile (std::move (f))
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
    const auto ending = state.ending();
    if (! ending)
        return;
    const auto text = followUpText (*ending, state.reach(), logFile ? logFile() : juce::File());
    if (text.isEmpty() || followedUp.exchange (true))
        return;
    boxes.show (juce::MessageBoxIconType::InfoIcon, followUpTitle, text);
}

bool NextStepBoxes::ask (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                         const juce::String& secondButton)
{
    return boxes.ask (title, message, firstButton, secondButton);
}
