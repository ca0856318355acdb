#include "platform/WritableFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

writablefile::Created writablefile::create (const std::string& path, IfExists ifExists, Content)
{
    if (path.empty())
        return { nullptr, "no file named" };

    // O_EXCL is what the C library's "wx" asks for: made here, or not at all.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (ifExists == IfExists::fail ? O_EXCL : O_TRUNC);
    const int fd = ::open (path.c_str(), flags, 0666);
    if (fd < 0)
        return { nullptr, std::strerror (errno) };

    Stream stream (::fdopen (fd, "w"));
    if (stream == nullptr)
    {
        std::string why = std::strerror (errno);
        ::close (fd);
        return { nullptr, why };
    }
    return { std::move (stream), {} };
}
