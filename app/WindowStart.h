#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

// What a window program does before JUCE's GUI starts. JUCE opens no window without an X
// display and crashes in its first one, so a program with no display must end here with a line
// saying so, not a segmentation fault; --help and --version need no display at all.
namespace windowstart
{
// True when a window can be opened (platform/WindowSystem.h): a program started without a
// display is told so rather than shown somewhere else.
bool displayAvailable();

// Runs the application made by createApplication under JUCE, after the display check; with
// no display, one line on standard error and 1.
int runApplication (const std::string& program, int argc, char* argv[],
                    juce::JUCEApplicationBase* (*createApplication)());
} // namespace windowstart
