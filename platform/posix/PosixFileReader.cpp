#include "platform/FileReader.h"

#include "platform/posix/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
// O_NONBLOCK: should the name turn out to be a FIFO or a device (it changed since the lookup
// looked at it), open() must not wait for a writer; fstat() then refuses it.
FileDescriptor openRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return {};

    FileDescriptor fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (! fd.isOpen())
        return fd;

    struct stat info {};
    if (::fstat (fd.get(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    return fd;
}

// Reads until `size` bytes are in or the file ends; retries interrupted reads.
std::int64_t readFully (int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    auto* bytes = static_cast<char*> (buffer);
    std::size_t done = 0;

    while (done < size)
    {
        const auto position = offset + done;
        if (position > static_cast<std::uint64_t> (std::numeric_limits<off_t>::max()))
            return -1;

        const auto got = ::pread (fd, bytes + done, size - done, static_cast<off_t> (position));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t> (got);
    }

    return static_cast<std::int64_t> (done);
}

class PosixImageFileReader final : public ImageFileReader
{
public:
    explicit PosixImageFileReader (FileDescriptor&& d) noexcept : fd (std::move (d)) {}

    std::int64_t seekToEnd() override
    {
        const auto end = ::lseek (fd.get(), 0, SEEK_END);
        return end < 0 ? -1 : static_cast<std::int64_t> (end);
    }

    std::int64_t readAt (std::uint64_t offset, void* buffer, std::size_t size) override
    {
        return readFully (fd.get(), offset, buffer, size);
    }

private:
    FileDescriptor fd;
};
} // namespace

std::unique_ptr<ImageFileReader> systemfiles::openForReading (const juce::File& file)
{
    auto fd = openRegularFile (file);
    if (! fd.isOpen())
        return nullptr;
    return std::make_unique<PosixImageFileReader> (std::move (fd));
}

bool systemfiles::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}
