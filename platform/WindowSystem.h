#pragma once

#include <juce_events/juce_events.h>

// What the window programs need from the system before and when JUCE's GUI starts.
namespace windowsystem
{
// Whether a window can be opened now (on Linux: the X display named by DISPLAY opens).
bool displayAvailable();

// Runs the application JUCEApplicationBase::createInstance makes, with the program's arguments
// taken as this system hands them to JUCE.
int runJuceApplication (int argc, char* argv[]);
} // namespace windowsystem
