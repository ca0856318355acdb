// The Windows side of tests/platform/TestFiles.h: a file marked sparse before anything is
// written past its end, so NTFS does not give it the gigabytes before.

#include "tests/platform/TestFiles.h"

#include <windows.h>
#include <winioctl.h>

bool testfiles::writeSparse (const juce::File& file, std::uint64_t offset, const std::vector<std::uint8_t>& bytes)
{
    const auto handle = ::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    // Where the file system has no sparse files the write below still makes the file, fully stored.
    ::DeviceIoControl (handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER at {};
    at.QuadPart = static_cast<LONGLONG> (offset);
    DWORD written = 0;
    const bool ok = ::SetFilePointerEx (handle, at, nullptr, FILE_BEGIN)
                    && ::WriteFile (handle, bytes.data(), static_cast<DWORD> (bytes.size()), &written, nullptr)
                    && written == bytes.size();
    return ::CloseHandle (handle) && ok;
}
