/*
 * Turns away a start that has no display, and otherwise gives JUCE the application's factory and
 * runs its event loop to the end.
 */
#include "app/WindowStart.h"

#include "platform/RunningMark.h"
#include "platform/SystemWords.h"
#include "platform/WindowSystem.h"

#include <iostream>

namespace windowstart
{
bool displayAvailable()
{
    return windowsystem::displayAvailable();
}

int runApplication (const std::string& program, int argc, char* argv[],
                    juce::JUCEApplicationBase* (*createApplication)())
{
    if (! displayAvailable())
    {
        std::cerr << program
                  << ": no display (" << systemwords::noDisplay() << "); use tarq-update to update from a terminal"
                  << std::endl;
        // Returned before the running mark is made, so a refused start never keeps an installer
        // waiting.
        return 1;
    }
    // Held until the window has closed: an installer run meanwhile waits for it.
    const RunningMark running;
    // JUCE calls this factory to make the application object, so it must be set before the run.
    juce::JUCEApplicationBase::createInstance = createApplication;
    return windowsystem::runJuceApplication (argc, argv);
}
} // namespace windowstart
