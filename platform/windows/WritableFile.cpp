/*
 * Creates a file for writing on Windows and returns either an open stream or the words for why
 * there is none. The UTF-8 path becomes UTF-16, CreateFileW opens a handle, a C runtime descriptor
 * wraps the handle and a stream wraps the descriptor. A wrapping step that fails closes what the
 * step before it made.
 */
#include "platform/WritableFile.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>

namespace
{
std::wstring wide (const std::string& utf8)
{
    // The first call only measures and the second fills. The byte count is passed, so no
    // terminator is counted; empty input or a failed conversion measures 0 and gives an empty
    // string.
    const int length = ::MultiByteToWideChar (CP_UTF8, 0, utf8.data(), static_cast<int> (utf8.size()), nullptr, 0);
    std::wstring text (static_cast<size_t> (std::max (length, 0)), L'\0');
    if (length > 0)
        ::MultiByteToWideChar (CP_UTF8, 0, utf8.data(), static_cast<int> (utf8.size()), text.data(), length);
    return text;
}

std::string utf8 (const wchar_t* text, int length)
{
    const int size = ::WideCharToMultiByte (CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out (static_cast<size_t> (std::max (size, 0)), '\0');
    if (size > 0)
        ::WideCharToMultiByte (CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string systemWords (DWORD error)
{
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address through the cast pointer, hence
    // LocalFree below. Inserts such as %1 stay as they are, because no arguments are passed for
    // them.
    const auto length = ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    auto words = length > 0 && text != nullptr ? utf8 (text, static_cast<int> (length)) : std::string();
    if (text != nullptr)
        ::LocalFree (text);
    // "Access is denied.\r\n" becomes "Access is denied", ready to stand inside a longer sentence.
    while (! words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    return words.empty() ? "Windows error " + std::to_string (error) : words;
}
} // namespace

writablefile::Created writablefile::create (const std::string& path, IfExists ifExists, Content content)
{
    if (path.empty())
        return { nullptr, "no file named" };

    // Shared as the C library shares the files it opens: a reader may look while it is written.
    const auto handle = ::CreateFileW (wide (path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       ifExists == IfExists::fail ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return { nullptr, systemWords (::GetLastError()) };

    // From here the descriptor owns the handle, and then the stream owns the descriptor.
    const int fd = ::_open_osfhandle (reinterpret_cast<intptr_t> (handle), content == Content::text ? _O_TEXT : 0);
    // The handle changes owner only on success, so on failure it is still closed here.
    if (fd < 0)
    {
        ::CloseHandle (handle);
        return { nullptr, "cannot make a descriptor of the file" };
    }
    Stream stream (::_fdopen (fd, content == Content::text ? "wt" : "wb"));
    // Closing the descriptor closes the handle under it too; a CloseHandle as well would close it
    // twice.
    if (stream == nullptr)
    {
        ::_close (fd);
        return { nullptr, "cannot make a stream of the file" };
    }
    return { std::move (stream), {} };
}
