// The POSIX side of tests/platform/TestFiles.h: a write past the end leaves a hole.

#include "tests/platform/TestFiles.h"

#include <fcntl.h>
#include <unistd.h>

bool testfiles::writeSparse (const juce::File& file, std::uint64_t offset, const std::vector<std::uint8_t>& bytes)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const auto written = ::pwrite (fd, bytes.data(), bytes.size(), static_cast<off_t> (offset));
    return (::close (fd) == 0) && written == static_cast<ssize_t> (bytes.size());
}
