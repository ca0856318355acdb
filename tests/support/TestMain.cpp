#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // With DISPLAY unset, JUCE's X11 code falls back on display :0, which on a machine without
    // one may be the Xvfb another test has just started (the first free number): this program
    // would draw there and die with an X error once that test's server goes. A test that needs
    // a display is given one (tests/support/on_virtual_display.sh); the others get none.
    if (std::getenv ("DISPLAY") == nullptr)
        putenv (const_cast<char*> ("DISPLAY=:no-display-for-this-test"));

    ::testing::InitGoogleTest (&argc, argv);
    // The thread that makes the first initialiser becomes JUCE's message thread.
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
