#include "platform/MessageBoxes.h"

#include <memory>

void AlertWindowMessageBoxes::show (juce::MessageBoxIconType icon, const juce::String& title,
                                    const juce::String& message)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return;

    if (messageManager->isThisTheMessageThread())
    {
        juce::AlertWindow::showMessageBox (icon, title, message, "OK", nullptr);
        return;
    }

    // From another thread the box is put up by the message thread while this one waits for
    // it to be dismissed. JUCE's own wait for the message thread has no end: once the message
    // loop has stopped it would last until the thread is killed, and a killed thread takes
    // the process with it. So this wait gives up when the loop stops or the thread is asked
    // to exit, and the box's callback only ever touches what it shares with us.
    if (messageManager->hasStopMessageBeenSent())
        return;
    auto dismissed = std::make_shared<juce::WaitableEvent> (true);
    const bool posted = juce::MessageManager::callAsync ([icon, title, message, dismissed] {
        juce::AlertWindow::showMessageBoxAsync (icon, title, message, "OK", nullptr,
                                                juce::ModalCallbackFunction::create ([dismissed] (int) {
                                                    dismissed->signal();
                                                }));
    });
    if (! posted)
        return;

    constexpr int lookAgainMs = 10;
    while (! dismissed->wait (lookAgainMs))
        if (juce::Thread::currentThreadShouldExit() || messageManager->hasStopMessageBeenSent())
            return;
}

bool AlertWindowMessageBoxes::ask (const juce::String& title, const juce::String& message,
                                   const juce::String& firstButton, const juce::String& secondButton)
{
    // Return is bound to the second button and Escape too: only a deliberate click on the
    // first one goes ahead. The box gives its keyboard focus to the first button that takes
    // it, and a focused button takes Return for itself: so the first one never takes focus.
    juce::AlertWindow window (title, message, juce::MessageBoxIconType::WarningIcon);
    window.addButton (firstButton, 1);
    window.addButton (secondButton, 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == firstButton)
            button->setWantsKeyboardFocus (false);
    return window.runModalLoop() == 1;
}
