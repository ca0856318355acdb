#include "platform/MessageBoxes.h"

void AlertWindowMessageBoxes::show (juce::MessageBoxIconType icon, const juce::String& title,
                                    const juce::String& message)
{
    // From another thread JUCE runs the box on the message thread and blocks the caller until
    // it is dismissed; a quit request ends the box's modal loop, so the caller is never stuck.
    juce::AlertWindow::showMessageBox (icon, title, message, "OK", nullptr);
}
