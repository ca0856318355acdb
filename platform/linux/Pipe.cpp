#include "platform/Pipe.h"

#include "platform/posix/FileDescriptor.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace
{
timespec timespecOf (std::chrono::nanoseconds d)
{
    const auto ns = std::max<long long> (0, d.count());
    return { static_cast<time_t> (ns / 1000000000), static_cast<long> (ns % 1000000000) };
}

void drain (int eventFd)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read (eventFd, &count, sizeof (count));
}

// The kernel answers a write to a pipe with no reader with SIGPIPE to the writing thread, which
// would end the program. Blocked here, it stays pending and is taken back, so the write only
// fails; the rest of the program keeps its own handling of the signal.
long writeWithoutSignal (int writeFd, const std::uint8_t* data, std::size_t size)
{
    sigset_t pipeSignal, previous, pendingBefore;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);
    sigpending (&pendingBefore);

    const auto written = ::write (writeFd, data, size);
    const int error = errno;

    if (written < 0 && error == EPIPE && sigismember (&pendingBefore, SIGPIPE) == 0)
    {
        const timespec none {};
        while (::sigtimedwait (&pipeSignal, nullptr, &none) < 0 && errno == EINTR)
        {
        }
    }
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    return written < 0 ? -error : static_cast<long> (written);
}

class PipeWriter final : public OutputByteStream
{
public:
    explicit PipeWriter (FileDescriptor writeEnd) : fd (std::move (writeEnd)) {}

    std::size_t maxPieceBytes() const override { return 1 << 16; }

    long write (const std::uint8_t* data, std::size_t size) override { return writeWithoutSignal (fd.get(), data, size); }

    int waitForRoom (int timeoutMs) override
    {
        pollfd p { fd.get(), POLLOUT, 0 };
        const int ready = ::poll (&p, 1, timeoutMs);
        if (ready < 0)
            return -errno;
        if (ready == 0)
            return 0;
        if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return -EPIPE;
        return (p.revents & POLLOUT) != 0 ? 1 : 0;
    }

    long unsentBytes() override
    {
        int queued = 0;
        if (::ioctl (fd.get(), FIONREAD, &queued) != 0)
            return -errno;
        // What is left in a pipe whose reader has gone will never be taken: a failed device, not
        // a slow one. A reader that took everything and then went has received the message.
        pollfd p { fd.get(), 0, 0 };
        if (queued > 0 && ::poll (&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return -EPIPE;
        return queued;
    }

    // A pipe cannot take back what it holds, and closing its end never waits for the reader.
    void dropUnsent() override {}

private:
    FileDescriptor fd;
};

class PipeReader final : public pipes::Reader
{
public:
    explicit PipeReader (FileDescriptor readEnd) : fd (std::move (readEnd)) {}

    void wake() noexcept override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (event.get(), &one, sizeof (one));
    }

    Woke waitForBytes (bool& waited) override
    {
        pollfd fds[2] = { { fd.get(), POLLIN, 0 }, { event.get(), POLLIN, 0 } };
        const timespec now {};
        int ready = ::ppoll (fds, 2, &now, nullptr);
        waited = ready == 0;
        if (waited)
            ready = ::ppoll (fds, 2, nullptr, nullptr);
        if (ready < 0)
            return errno == EINTR ? Woke::lookAgain : Woke::failed;
        if ((fds[1].revents & POLLIN) != 0)
        {
            drain (event.get());
            return Woke::lookAgain;
        }
        // Readable, or the writer has gone (read() then says so with 0).
        return fds[0].revents != 0 ? Woke::ready : Woke::lookAgain;
    }

    void sleepFor (std::chrono::nanoseconds duration) override
    {
        pollfd p { event.get(), POLLIN, 0 };
        const auto timeout = timespecOf (duration);
        if (::ppoll (&p, 1, &timeout, nullptr) > 0)
            drain (event.get());
    }

    long read (std::uint8_t* buffer, std::size_t size) override
    {
        const auto got = ::read (fd.get(), buffer, size);
        return got < 0 ? -errno : static_cast<long> (got);
    }

    void close() noexcept override { fd.reset(); }

private:
    FileDescriptor fd;
    FileDescriptor event { ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK) }; // outlives close(): wake() may still come
};
} // namespace

std::optional<pipes::Ends> pipes::open (std::size_t capacity)
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return std::nullopt;
    FileDescriptor readEnd (fds[0]), writeEnd (fds[1]);
    ::fcntl (fds[1], F_SETPIPE_SZ, static_cast<int> (capacity)); // rounded up to a page
    ::fcntl (fds[1], F_SETFL, ::fcntl (fds[1], F_GETFL) | O_NONBLOCK);
    return Ends { std::make_unique<PipeReader> (std::move (readEnd)), std::make_unique<PipeWriter> (std::move (writeEnd)) };
}
