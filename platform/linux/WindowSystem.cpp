#include "platform/WindowSystem.h"

#include <X11/Xlib.h>

#include <cstdlib>

bool windowsystem::displayAvailable()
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

int windowsystem::runJuceApplication (int argc, char* argv[])
{
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
