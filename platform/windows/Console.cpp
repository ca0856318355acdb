#include "platform/Console.h"

#include <windows.h>
#include <shellapi.h>
#include <io.h>

#include <algorithm>

namespace
{
// The console behind the stream, or INVALID_HANDLE_VALUE when it writes to a file or a pipe.
HANDLE consoleOf (std::FILE* stream)
{
    if (stream == nullptr)
        return INVALID_HANDLE_VALUE;
    const int fd = ::_fileno (stream);
    if (fd < 0 || ! ::_isatty (fd))
        return INVALID_HANDLE_VALUE;
    const auto handle = reinterpret_cast<HANDLE> (::_get_osfhandle (fd));
    DWORD mode = 0;
    // _isatty is also true for NUL and serial ports.
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode (handle, &mode) != 0 ? handle : INVALID_HANDLE_VALUE;
}
} // namespace

bool console::isTerminal (std::FILE* stream)
{
    return consoleOf (stream) != INVALID_HANDLE_VALUE;
}

std::optional<int> console::columns (std::FILE* stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    const auto handle = consoleOf (stream);
    if (handle == INVALID_HANDLE_VALUE || ! ::GetConsoleScreenBufferInfo (handle, &info))
        return std::nullopt;
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    return width > 0 ? std::optional<int> (width) : std::nullopt;
}

// Windows has no SIGPIPE: a write to a pipe whose reader has gone already fails.
void console::letWritesToAGoneReaderFail() {}

// A Windows program's hidden message window belongs to the session it runs in; there is no
// display server whose end could take the program with it.
void console::keepOffTheDisplay() {}

std::vector<std::string> console::arguments (int argc, char** argv)
{
    int count = 0;
    auto** wide = ::CommandLineToArgvW (::GetCommandLineW(), &count);
    if (wide == nullptr)
        if (argc < 2 || argv == nullptr)
        return {};
    return { argv + 1, argv + argc };

    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
    {
        const int size = ::WideCharToMultiByte (CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg (static_cast<size_t> (std::max (size, 1)), '\0');
        if (size > 0)
            ::WideCharToMultiByte (CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
        arg.pop_back(); // the terminating zero
        args.push_back (std::move (arg));
    }
    ::LocalFree (wide);
    return args;
}
