#include "platform/Console.h"

#include <csignal>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

bool console::isTerminal (std::FILE* stream)
{
    return stream != nullptr && ::isatty (::fileno (stream)) != 0;
}

std::optional<int> console::columns (std::FILE* stream)
{
    winsize size {};
    if (stream != nullptr && ::ioctl (::fileno (stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return std::nullopt;
}

void console::letWritesToAGoneReaderFail()
{
    std::signal (SIGPIPE, SIG_IGN);
}

void console::keepOffTheDisplay()
{
    // JUCE's X11 code connects once the first component is made, to DISPLAY or else to :0,
    // and Xlib ends the program when that server goes. No server can have this name, so the
    // connection fails at once and the components live without a screen.
    ::setenv ("DISPLAY", ":no-display", 1);
}
