#pragma once

#include "platform/posix/FileDescriptor.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A pipe from one thread of this program to another, for bytes paced by their reader.
namespace pipes
{
// Why this system gives no such pipe; nothing where it does. Where it does not, open() fails.
std::optional<std::string> whyUnavailable();

struct Ends
{
    FileDescriptor read;
    FileDescriptor write;
};

// A pipe whose buffer is as small as the system allows from `capacity` up (one page, 4096
// bytes, on Linux). The writing end never blocks.
std::optional<Ends> open (std::size_t capacity);

// Takes what there is room for: the number of bytes taken, or a negative errno (-EAGAIN when
// full, -EPIPE when the reader has gone; that never ends the program).
long write (int writeFd, const std::uint8_t* data, std::size_t size);

// Waits up to timeoutMs for room: > 0 when there is, 0 on time-out, a negative errno
// (-EPIPE when the reader has gone).
int waitForRoom (int writeFd, int timeoutMs);

// Bytes written that the reader has not taken yet, or a negative errno: -EPIPE when the
// reader has gone and left some.
long unsentBytes (int writeFd);

// Reads up to `size` bytes that are there: the number read, 0 once the writer has gone, or a
// negative errno.
long read (int readFd, std::uint8_t* buffer, std::size_t size);
} // namespace pipes

// The waits of the thread that reads a pipe, which any other thread may cut short.
class PipeReaderWaits final
{
public:
    PipeReaderWaits();
    ~PipeReaderWaits();

    PipeReaderWaits (const PipeReaderWaits&) = delete;
    PipeReaderWaits& operator= (const PipeReaderWaits&) = delete;

    enum class Woke
    {
        ready,     // bytes are there, or the writer has gone (read() then says 0)
        lookAgain, // wake() was called, or the wait was interrupted
        failed
    };

    // Waits until the pipe's reading end is ready or wake() is called. `waited`: the pipe was
    // not ready when the wait began.
    Woke waitForBytes (int readFd, bool& waited);

    // Waits that long, or until wake() is called.
    void sleepFor (std::chrono::nanoseconds duration);

    // Any thread. A wake with no wait under way cuts short the next one.
    void wake() noexcept;

private:
    struct Native;
    std::unique_ptr<Native> native;
};
