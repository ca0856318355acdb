#include "platform/posix/FileDescriptor.h"

#include <io.h>

// Only the C runtime's descriptors have ints on Windows; this system's pipes are never made
// (Pipe.cpp), so none reaches here from one.
void FileDescriptor::reset() noexcept
{
    if (fd >= 0)
        ::_close (std::exchange (fd, -1));
}
