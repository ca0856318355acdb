#include "platform/posix/Pipe.h"

#include <cerrno>
#include <thread>

// A pipe paced by its reader needs a readiness wait on the pipe that another thread can cut
// short (poll() with an eventfd on Linux). Windows' anonymous pipes have no such wait, and only
// the simulated pedal's byte link uses one, so here no pipe is made and nothing below is
// reached with an open descriptor.
std::optional<std::string> pipes::whyUnavailable()
{
    return "Windows gives no pipe that one thread can wait on while another wakes it";
}

std::optional<pipes::Ends> pipes::open (std::size_t) { return std::nullopt; }
long pipes::write (int, const std::uint8_t*, std::size_t) { return -EBADF; }
int pipes::waitForRoom (int, int) { return -EBADF; }
long pipes::unsentBytes (int) { return -EBADF; }
long pipes::read (int, std::uint8_t*, std::size_t) { return -EBADF; }

struct PipeReaderWaits::Native
{
};

PipeReaderWaits::PipeReaderWaits() = default;
PipeReaderWaits::~PipeReaderWaits() = default;
PipeReaderWaits::Woke PipeReaderWaits::waitForBytes (int, bool& waited)
{
    waited = false;
    return Woke::failed;
}
void PipeReaderWaits::sleepFor (std::chrono::nanoseconds duration) { std::this_thread::sleep_for (duration); }
void PipeReaderWaits::wake() noexcept {}
