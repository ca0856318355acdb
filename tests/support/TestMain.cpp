#include "platform/Console.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    // These tests show no window. Left to itself JUCE would connect to DISPLAY or else :0,
    // which on a machine without a display may be the Xvfb another test has just started: this
    // program would die with an X error once that test's server goes.
    console::keepOffTheDisplay();

    ::testing::InitGoogleTest (&argc, argv);
    // The thread that makes the first initialiser becomes JUCE's message thread.
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
