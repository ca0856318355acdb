#include "platform/posix/FileDescriptor.h"

#include <unistd.h>

void FileDescriptor::reset() noexcept
{
    // Not retried on EINTR: Linux has closed the descriptor whatever close() returns, and a
    // second close could hit one another thread has just opened.
    if (fd >= 0)
        ::close (std::exchange (fd, -1));
}
