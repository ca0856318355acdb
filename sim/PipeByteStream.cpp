#include "sim/PipeByteStream.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pedalsim
{
std::optional<LinkPipe> makeLinkPipe (std::size_t capacity)
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return std::nullopt;
    // A write to a pipe whose reader has gone must fail with EPIPE, not end the program.
    std::signal (SIGPIPE, SIG_IGN);
    ::fcntl (fds[1], F_SETPIPE_SZ, static_cast<int> (capacity)); // rounded up to a page
    ::fcntl (fds[1], F_SETFL, ::fcntl (fds[1], F_GETFL) | O_NONBLOCK);
    return LinkPipe { fds[0], fds[1] };
}

PipeByteStream::PipeByteStream (int writeFd) : fd (writeFd) {}

PipeByteStream::~PipeByteStream()
{
    if (fd >= 0)
        ::close (fd);
}

std::size_t PipeByteStream::maxPieceBytes() const { return 1 << 16; }

long PipeByteStream::write (const std::uint8_t* data, std::size_t size)
{
    const auto written = ::write (fd, data, size);
    return written < 0 ? -errno : static_cast<long> (written);
}

int PipeByteStream::waitForRoom (int timeoutMs)
{
    pollfd p { fd, POLLOUT, 0 };
    const int ready = ::poll (&p, 1, timeoutMs);
    if (ready < 0)
        return -errno;
    if (ready == 0)
        return 0;
    if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        return -EPIPE;
    return (p.revents & POLLOUT) != 0 ? 1 : 0;
}

long PipeByteStream::unsentBytes()
{
    int queued = 0;
    if (::ioctl (fd, FIONREAD, &queued) != 0)
        return -errno;
    // What is left in a pipe whose reader has gone will never be taken: a failed device, not
    // a slow one. A reader that took everything and then went has received the message.
    pollfd p { fd, 0, 0 };
    if (queued > 0 && ::poll (&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        return -EPIPE;
    return queued;
}

// A pipe cannot take back what it holds, and closing its end never waits for the reader.
void PipeByteStream::dropUnsent() {}
} // namespace pedalsim
