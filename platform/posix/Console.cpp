#include "platform/Console.h"

#include <csignal>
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

// The terminal's own bytes: UTF-8 wherever the updater runs.
std::vector<std::string> console::arguments (int argc, char** argv)
{
    if (argc < 2 || argv == nullptr)
        return {};
    return { argv + 1, argv + argc };
}
