// The command line and the console as a Windows program sees them: the arguments read from the
// wide command line (a child started with letters no ANSI code page holds), text shown on a
// console whatever its code page, and the program's end past a thread left in a driver.

#include "platform/Console.h"

#include <juce_core/juce_core.h>

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// ProcessProbe.exe, built beside this test program.
std::wstring probePath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW (nullptr, path, MAX_PATH);
    std::wstring p (path);
    return p.substr (0, p.find_last_of (L"\\/") + 1) + L"ProcessProbe.exe";
}

struct Finished
{
    std::string output;
    DWORD exitCode = 0;
};

// Runs the probe with that command line after its name, its standard output read to the end.
Finished runProbe (const std::wstring& arguments)
{
    SECURITY_ATTRIBUTES inherit { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    EXPECT_TRUE (CreatePipe (&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation (readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start {};
    start.cb = sizeof (start);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    start.hStdError = GetStdHandle (STD_ERROR_HANDLE);
    PROCESS_INFORMATION process {};
    auto line = L"\"" + probePath() + L"\" " + arguments;
    Finished finished;
    if (! CreateProcessW (nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process))
    {
        ADD_FAILURE() << "ProcessProbe.exe not started: " << GetLastError();
        CloseHandle (writeEnd);
        CloseHandle (readEnd);
        return finished;
    }
    CloseHandle (writeEnd);
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile (readEnd, buffer, sizeof (buffer), &read, nullptr) && read > 0)
        finished.output.append (buffer, read);
    WaitForSingleObject (process.hProcess, INFINITE);
    GetExitCodeProcess (process.hProcess, &finished.exitCode);
    CloseHandle (process.hProcess);
    CloseHandle (process.hThread);
    CloseHandle (readEnd);
    return finished;
}
} // namespace

// The probe has no manifest: its narrow argv is in the ANSI code page, as every program's is on
// a Windows that ignores the manifest's UTF-8 code page (Windows 10 1809).
TEST (ConsoleArguments, are_read_from_the_wide_command_line_whatever_the_code_page)
{
    const auto run = runProbe (L"arguments --log \"Jürgen 日本\\été.log\" Ω \"\" plain");
    EXPECT_EQ (run.exitCode, 0u);
    EXPECT_EQ (run.output, "--log\nJürgen 日本\\été.log\nΩ\n\nplain\n");
}

// TerminateProcess: no atexit handler, no static destructor, no DLL detach runs beside the
// thread left behind; what the C library buffered is out first, and the code is the program's.
TEST (ProcessEnd, past_a_thread_left_in_a_driver_flushes_and_ends_with_the_programs_code)
{
    const auto run = runProbe (L"abandon 3");
    EXPECT_EQ (run.exitCode, 3u);
    EXPECT_EQ (run.output, "the line still buffered at the end\n");
}

// A reason in the system's own words, localised (midiOutGetErrorTextW and FormatMessageW give
// UTF-16), as the programs keep it (UTF-8) and write it to a console whose code page holds none
// of its letters: the console shows exactly those letters.
TEST (ConsoleText, a_non_ascii_system_reason_reads_back_from_the_console_intact)
{
    const auto newScreen = [] {
        return CreateConsoleScreenBuffer (GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CONSOLE_TEXTMODE_BUFFER, nullptr);
    };
    auto screen = newScreen();
    if (screen == INVALID_HANDLE_VALUE)
    {
        // Started without a console (by ctest, through a pipe): a console of the test's own.
        FreeConsole();
        if (AllocConsole())
            screen = newScreen();
    }
    ASSERT_NE (screen, INVALID_HANDLE_VALUE) << "no console here: " << GetLastError();
    const auto codePage = GetConsoleOutputCP();
    SetConsoleOutputCP (437);

    const wchar_t* systemWords = L"Das Gerät ist nicht angeschlossen — デバイスが接続されていません (MMRESULT 68)";
    const auto reason = juce::String (systemWords).toStdString();
    const int fd = _open_osfhandle (reinterpret_cast<intptr_t> (screen), _O_WRONLY | _O_BINARY);
    ASSERT_GE (fd, 0);
    auto* stream = _fdopen (fd, "wb");
    ASSERT_NE (stream, nullptr);
    ASSERT_TRUE (console::isTerminal (stream));
    console::write (stream, "tarq-update: " + reason);

    const std::wstring expected = std::wstring (L"tarq-update: ") + systemWords;
    std::wstring shown (expected.size(), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW (screen, shown.data(), static_cast<DWORD> (shown.size()), COORD { 0, 0 }, &read);
    SetConsoleOutputCP (codePage);
    std::fclose (stream);
    EXPECT_EQ (read, expected.size());
    EXPECT_TRUE (shown == expected) << juce::String (shown.c_str());
}
