/*
 * Opens a file on disk and hands it out as an ImageFileReader that owns the Win32 handle.
 * openForReading lets openRegularFile do the checking on the opened handle, then moves that handle
 * into the reader, which closes it when destroyed. Each read carries its own offset, so it does
 * not depend on where seekToEnd left the file pointer.
 */
#include "platform/FileReader.h"

#include <windows.h>

#include <limits>
#include <utility>

// The header's namespace keeps its POSIX name; on Windows the same calls are Win32's.
namespace
{
class FileHandle final
{
public:
    explicit FileHandle (HANDLE h) noexcept : handle (h) {}
    ~FileHandle()
    {
        if (isOpen())
            ::CloseHandle (handle);
    }
    // The source is left with INVALID_HANDLE_VALUE, so its destructor closes nothing and the
    // handle has one owner at a time.
    FileHandle (FileHandle&& other) noexcept : handle (std::exchange (other.handle, INVALID_HANDLE_VALUE)) {}
    FileHandle (const FileHandle&) = delete;
    FileHandle& operator= (const FileHandle&) = delete;
    FileHandle& operator= (FileHandle&&) = delete;

    HANDLE get() const noexcept { return handle; }
    bool isOpen() const noexcept { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }

private:
    HANDLE handle;
};

// A disk file only: a named pipe or a device (CON, NUL, COM1) cannot be an image, and reading
// one could wait for ever.
FileHandle openRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return FileHandle (INVALID_HANDLE_VALUE);

    // Full sharing lets other programs write, rename or delete the file while it is open, so its
    // length may change between two calls.
    FileHandle handle (::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (! handle.isOpen() || ::GetFileType (handle.get()) != FILE_TYPE_DISK)
        return FileHandle (INVALID_HANDLE_VALUE);

    BY_HANDLE_FILE_INFORMATION info {};
    if (! ::GetFileInformationByHandle (handle.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileHandle (INVALID_HANDLE_VALUE);
    return handle;
}

// Gives the number of bytes read: less than size when the file ends first, 0 for a size of 0. An
// error gives -1 even when earlier rounds had already filled part of the buffer.
std::int64_t readFully (HANDLE handle, std::uint64_t offset, void* buffer, std::size_t size)
{
    auto* bytes = static_cast<char*> (buffer);
    std::size_t done = 0;

    while (done < size)
    {
        const auto position = offset + done;
        if (position > static_cast<std::uint64_t> (std::numeric_limits<std::int64_t>::max()))
            return -1;

        OVERLAPPED at {};
        // The offset travels as two 32-bit halves: 5 GiB is 0x140000000, so Offset is 0x40000000
        // and OffsetHigh is 1.
        at.Offset = static_cast<DWORD> (position & 0xffffffffu);
        at.OffsetHigh = static_cast<DWORD> (position >> 32);
        // ReadFile counts in a DWORD, so a round asks for 1 GiB at most; 2.5 GiB takes at least
        // three.
        const auto want = static_cast<DWORD> (std::min<std::size_t> (size - done, 1u << 30));
        DWORD got = 0;
        if (! ::ReadFile (handle, bytes + done, want, &got, &at))
        {
            // With an OVERLAPPED offset, a read starting at or past the end fails with this code;
            // that is a normal end, not an error.
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }

    return static_cast<std::int64_t> (done);
}

class WindowsImageFileReader final : public ImageFileReader
{
public:
    explicit WindowsImageFileReader (FileHandle&& h) noexcept : handle (std::move (h)) {}

    std::int64_t seekToEnd() override
    {
        LARGE_INTEGER end {};
        if (! ::SetFilePointerEx (handle.get(), LARGE_INTEGER {}, &end, FILE_END))
            return -1;
        return end.QuadPart;
    }

    std::int64_t readAt (std::uint64_t offset, void* buffer, std::size_t size) override
    {
        return readFully (handle.get(), offset, buffer, size);
    }

private:
    FileHandle handle;
};
} // namespace

std::unique_ptr<ImageFileReader> systemfiles::openForReading (const juce::File& file)
{
    auto handle = openRegularFile (file);
    if (! handle.isOpen())
        return nullptr;
    return std::make_unique<WindowsImageFileReader> (std::move (handle));
}

bool systemfiles::isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;
    const auto attributes = ::GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    // Judged from the path's attributes without opening it; a symbolic link is a reparse point and
    // answers false.
    return attributes != INVALID_FILE_ATTRIBUTES
           && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}
