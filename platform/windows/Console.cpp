#include "platform/Console.h"

#include <windows.h>
#include <shellapi.h>
#include <io.h>

#include <algorithm>
#include <climits>
#include <new>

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
std::string utf8Of (const wchar_t* wide, int length)
{
    const int size = ::WideCharToMultiByte (CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string text (static_cast<std::size_t> (size), '\0');
    ::WideCharToMultiByte (CP_UTF8, 0, wide, length, text.data(), size, nullptr, nullptr);
    if (length < 0)
        text.pop_back(); // the terminating zero
    return text;
}

// Bytes that are no UTF-8 become U+FFFD: nothing from outside reaches the console raw.
std::wstring wideOf (const std::string& text)
{
    if (text.empty())
        return {};
    const auto length = static_cast<int> (std::min<std::size_t> (text.size(), INT_MAX));
    const int size = ::MultiByteToWideChar (CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide (static_cast<std::size_t> (std::max (size, 0)), L'\0');
    if (size > 0)
        ::MultiByteToWideChar (CP_UTF8, 0, text.data(), length, wide.data(), size);
    return wide;
}

// UTF-16 to the console, in pieces a console of any Windows takes, never splitting a pair.
void writeConsole (HANDLE console, const std::string& text)
{
    const auto wide = wideOf (text);
    constexpr std::size_t piece = 8192;
    for (std::size_t at = 0; at < wide.size();)
    {
        auto n = std::min (piece, wide.size() - at);
        if (at + n < wide.size() && IS_HIGH_SURROGATE (wide[at + n - 1]))
            --n;
        DWORD written = 0;
        if (! ::WriteConsoleW (console, wide.data() + at, static_cast<DWORD> (n), &written, nullptr) || written == 0)
            return;
        at += written;
    }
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

// Read from the wide command line: argv holds the arguments in the ANSI code page, which (on
// a Windows that ignores the manifest's UTF-8 code page) turns the letters of a path outside it
// into '?'. No fallback to argv: it would hide exactly that.
std::vector<std::string> console::arguments (int, char**)
{
    int count = 0;
    auto** wide = ::CommandLineToArgvW (::GetCommandLineW(), &count);
    if (wide == nullptr)
        throw std::bad_alloc(); // its only failure with the system's own command line

    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back (utf8Of (wide[i], -1));
    ::LocalFree (wide);
    return args;
}

void console::write (std::FILE* stream, const std::string& text)
{
    if (stream == nullptr)
        return;
    const auto handle = consoleOf (stream);
    if (handle == INVALID_HANDLE_VALUE)
    {
        std::fwrite (text.data(), 1, text.size(), stream);
        return;
    }
    std::fflush (stream);
    writeConsole (handle, text);
}

void console::tellFromWindowProgram (std::FILE* stream, const std::string& text, const std::string& title)
{
    const bool error = stream == stderr;
    // A file or a pipe given by whoever started the program takes the bytes as they are.
    const auto given = ::GetStdHandle (error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    const auto type = given != nullptr && given != INVALID_HANDLE_VALUE ? ::GetFileType (given) : FILE_TYPE_UNKNOWN;
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE)
    {
        DWORD written = 0;
        ::WriteFile (given, text.data(), static_cast<DWORD> (text.size()), &written, nullptr);
        return;
    }
    // Started from a console: the text goes below the prompt the console has already shown
    // again, as the program does not hold it up. A window program has no console of its own
    // on Windows (Wine may give it its parent's already).
    const auto consoleOutput = [] {
        return ::CreateFileW (L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    };
    auto out = consoleOutput();
    const bool joined = out == INVALID_HANDLE_VALUE && ::AttachConsole (ATTACH_PARENT_PROCESS) != FALSE;
    if (joined)
        out = consoleOutput();
    if (out != INVALID_HANDLE_VALUE)
    {
        writeConsole (out, "\n" + text);
        ::CloseHandle (out);
        if (joined)
            ::FreeConsole();
        return;
    }
    if (joined)
        ::FreeConsole();
    ::MessageBoxW (nullptr, wideOf (text).c_str(), wideOf (title).c_str(),
                   MB_OK | MB_SETFOREGROUND | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}
