#include "platform/Console.h"

#include <cstdlib>

void console::keepOffTheDisplay()
{
    // JUCE's X11 code connects once the first component is made, to DISPLAY or else to :0,
    // and Xlib ends the program when that server goes. No server can have this name, so the
    // connection fails at once and the components live without a screen.
    ::setenv ("DISPLAY", ":no-display", 1);
}
