#include "platform/WindowSystem.h"

// Windows always has a desktop to open a window on: there is no display to look for.
bool windowsystem::displayAvailable()
{
    return true;
}

// JUCE reads a Windows program's arguments from the process's own command line (wide
// characters), not from argv.
int windowsystem::runJuceApplication (int, char*[])
{
    return juce::JUCEApplicationBase::main();
}
