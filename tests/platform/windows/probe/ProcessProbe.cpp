// A plain console program (no manifest: its narrow argv is in the ANSI code page) that the
// Windows tests run to see what a process sees or leaves behind:
//   ProcessProbe arguments ARG...          each argument as console::arguments reads it, one a
//                                          line, in UTF-8
//   ProcessProbe abandon CODE              leaves a thread blocked for good as a driver given up
//                                          on would, prints a line, and ends through the
//                                          program's last step with CODE
//   ProcessProbe console PROGRAM ARG...    runs PROGRAM (no standard handles of its own) from a
//                                          console of the probe's own, then prints what that
//                                          console shows and "exit N"
//   ProcessProbe end-session PROGRAM ARG...
//                                          runs PROGRAM with its output to the probe, and once
//                                          it has said the computer's hold, sends its hidden
//                                          window the end of the session; prints its output
//                                          and "exit N"
//   ProcessProbe window-texts TITLE        the text of every visible top-level window whose
//                                          title begins with TITLE and of every visible control
//                                          in it, one a line, in UTF-8: what a person reads on
//                                          an installer's page or in its box

#include "platform/Console.h"
#include "platform/ProcessEnd.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::wstring quoted (const std::wstring& arg)
{
    std::wstring q = L"\"";
    for (const auto c : arg)
        q += c == L'"' ? std::wstring (L"\\\"") : std::wstring (1, c);
    return q + L"\"";
}

// The probe's own command line from its argument first on, as it was given.
std::wstring commandLineFrom (int first)
{
    int count = 0;
    auto** wide = CommandLineToArgvW (GetCommandLineW(), &count);
    std::wstring line;
    for (int i = first; i < count; ++i)
        line += (line.empty() ? L"" : L" ") + quoted (wide[i]);
    LocalFree (wide);
    return line;
}

std::string utf8 (const std::wstring& wide)
{
    const int size = WideCharToMultiByte (CP_UTF8, 0, wide.data(), static_cast<int> (wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text (static_cast<std::size_t> (size), '\0');
    WideCharToMultiByte (CP_UTF8, 0, wide.data(), static_cast<int> (wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

struct Ends
{
    ~Ends() { std::puts ("static destructors ran"); }
};

int abandon (int code)
{
    static Ends ends; // its destructor runs at a normal exit
    std::thread ([] { Sleep (INFINITE); }).detach();
    processend::driverThreadLeft();
    std::printf ("the line still buffered at the end\n"); // a pipe: fully buffered until flushed
    return processend::exitCode (code);
}

int inConsole (const std::wstring& commandLine)
{
    const auto out = GetStdHandle (STD_OUTPUT_HANDLE);
    FreeConsole();
    if (! AllocConsole())
    {
        std::printf ("no console: %lu\n", GetLastError());
        return 1;
    }
    const auto screen = CreateFileW (L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start {};
    start.cb = sizeof (start);
    PROCESS_INFORMATION process {};
    auto line = commandLine;
    if (! CreateProcessW (nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
    {
        std::printf ("not started: %lu\n", GetLastError());
        return 1;
    }
    WaitForSingleObject (process.hProcess, 60000);
    DWORD exitCode = 0;
    GetExitCodeProcess (process.hProcess, &exitCode);

    CONSOLE_SCREEN_BUFFER_INFO info {};
    GetConsoleScreenBufferInfo (screen, &info);
    std::string shown;
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y)
    {
        std::wstring row (static_cast<std::size_t> (info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW (screen, row.data(), static_cast<DWORD> (row.size()), COORD { 0, y }, &read);
        row.resize (read);
        row.erase (row.find_last_not_of (L' ') + 1);
        shown += utf8 (row) + "\n";
    }
    shown += "exit " + std::to_string (exitCode) + "\n";
    DWORD written = 0;
    WriteFile (out, shown.data(), static_cast<DWORD> (shown.size()), &written, nullptr);
    return 0;
}

HWND windowOf (DWORD processId)
{
    for (HWND w = nullptr; (w = FindWindowExW (nullptr, w, L"TarqUpdaterSystemEvents", nullptr)) != nullptr;)
    {
        DWORD owner = 0;
        GetWindowThreadProcessId (w, &owner);
        if (owner == processId)
            return w;
    }
    return nullptr;
}

int endSession (const std::wstring& commandLine)
{
    SECURITY_ATTRIBUTES inherit { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe (&readEnd, &writeEnd, &inherit, 0);
    SetHandleInformation (readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start {};
    start.cb = sizeof (start);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle (STD_INPUT_HANDLE);
    start.hStdOutput = writeEnd;
    start.hStdError = writeEnd;
    PROCESS_INFORMATION process {};
    auto line = commandLine;
    if (! CreateProcessW (nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process))
    {
        std::printf ("not started: %lu\n", GetLastError());
        return 1;
    }
    CloseHandle (writeEnd);

    std::string said;
    bool sent = false;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile (readEnd, buffer, sizeof (buffer), &read, nullptr) && read > 0)
    {
        said.append (buffer, read);
        if (! sent && said.find ("idle sleep is held off") != std::string::npos)
        {
            sent = true;
            const auto w = windowOf (process.dwProcessId);
            if (w == nullptr)
            {
                std::printf ("no hidden window\n");
                TerminateProcess (process.hProcess, 99);
                break;
            }
            DWORD_PTR answer = 0;
            SendMessageTimeoutW (w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer);
            said += "query answered " + std::to_string (answer) + "\n";
            SendMessageTimeoutW (w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer);
        }
    }
    WaitForSingleObject (process.hProcess, 60000);
    DWORD exitCode = 0;
    GetExitCodeProcess (process.hProcess, &exitCode);
    std::fwrite (said.data(), 1, said.size(), stdout);
    std::printf ("exit %lu\n", exitCode);
    return 0;
}
struct TextsOf
{
    std::wstring titleStart;
    std::string shown;
};

std::wstring textOf (HWND w)
{
    std::wstring text (static_cast<std::size_t> (GetWindowTextLengthW (w)) + 1, L'\0');
    text.resize (static_cast<std::size_t> (GetWindowTextW (w, text.data(), static_cast<int> (text.size()))));
    return text;
}

BOOL CALLBACK addControlText (HWND w, LPARAM into)
{
    // An image control's text is the number of its resource after 0xFFFF, nothing a person reads.
    if (IsWindowVisible (w))
        if (const auto text = textOf (w); ! text.empty() && text[0] != L'\xFFFF')
            reinterpret_cast<TextsOf*> (into)->shown += "  " + utf8 (text) + "\n";
    return TRUE;
}

BOOL CALLBACK addWindowTexts (HWND w, LPARAM into)
{
    auto& texts = *reinterpret_cast<TextsOf*> (into);
    const auto title = textOf (w);
    if (IsWindowVisible (w) && title.compare (0, texts.titleStart.size(), texts.titleStart) == 0)
    {
        texts.shown += utf8 (title) + "\n";
        EnumChildWindows (w, addControlText, into); // every descendant, a page's controls included
    }
    return TRUE;
}

int windowTexts (const std::wstring& titleStart)
{
    TextsOf texts { titleStart, {} };
    EnumWindows (addWindowTexts, reinterpret_cast<LPARAM> (&texts));
    std::fwrite (texts.shown.data(), 1, texts.shown.size(), stdout);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    _setmode (_fileno (stdout), _O_BINARY); // the bytes as written, no CR added
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "arguments")
    {
        const auto args = console::arguments (argc, argv);
        for (std::size_t i = 1; i < args.size(); ++i)
            std::printf ("%s\n", args[i].c_str());
        return 0;
    }
    if (mode == "abandon" && argc > 2)
        return abandon (std::atoi (argv[2]));
    if (mode == "console" && argc > 2)
        return inConsole (commandLineFrom (2));
    if (mode == "end-session" && argc > 2)
        return endSession (commandLineFrom (2));
    if (mode == "window-texts" && argc > 2)
    {
        int count = 0;
        auto** wide = CommandLineToArgvW (GetCommandLineW(), &count);
        const std::wstring titleStart = count > 2 ? wide[2] : L"";
        LocalFree (wide);
        return windowTexts (titleStart);
    }
    std::fputs ("usage: ProcessProbe arguments ARG... | abandon CODE | console PROGRAM ARG... | end-session PROGRAM ARG...\n"
                "       | window-texts TITLE\n",
                stderr);
    return 2;
}
