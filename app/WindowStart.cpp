#include "app/WindowStart.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>

namespace windowstart
{
bool displayAvailable()
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == '\0')
        return false;
    // Connected to and let go again: JUCE makes its own connection.
    Display* display = XOpenDisplay (name);
    if (display == nullptr)
        return false;
    XCloseDisplay (display);
    return true;
}

int runApplication (const std::string& program, int argc, char* argv[],
                    juce::JUCEApplicationBase* (*createApplication)())
{
    if (! displayAvailable())
    {
        std::cerr << program
                  << ": no display (DISPLAY is not set or cannot be opened); use tarq-update to update from a terminal"
                  << std::endl;
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
} // namespace windowstart
