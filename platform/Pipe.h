#pragma once

#include "platform/ByteStreamOutput.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// A pipe from one thread of this program to another, for bytes paced by their reader: the
// simulated pedal's byte link. Only a system that has a pipe one thread waits on while another
// wakes it gives one (UPDATER_SYSTEM_HAS pipes), in the Pipes library that only what uses it
// links; the updater itself never does.
namespace pipes
{
// The reading end, and the waits of the thread that reads it, which any other thread may cut
// short.
class Reader
{
public:
    virtual ~Reader() = default; // closes the reading end

    enum class Woke
    {
        ready,     // bytes are there, or the writer has gone (read() then says 0)
        lookAgain, // wake() was called, or the wait was interrupted
        failed
    };

    // Waits until bytes are there or wake() is called. `waited`: none were there when the wait
    // began.
    virtual Woke waitForBytes (bool& waited) = 0;

    // Waits that long, or until wake() is called.
    virtual void sleepFor (std::chrono::nanoseconds duration) = 0;

    // Any thread. A wake with no wait under way cuts short the next one.
    virtual void wake() noexcept = 0;

    // Reads up to `size` bytes that are there: the number read, 0 once the writer has gone, or a
    // negative errno.
    virtual long read (std::uint8_t* buffer, std::size_t size) = 0;

    // Closes the reading end now: the writer's next write fails, as on a device unplugged. The
    // reading thread's alone; waits and reads after it fail.
    virtual void close() noexcept = 0;
};

struct Ends
{
    std::unique_ptr<Reader> read;
    // The writing end never blocks: what the reader has not taken is unsent, and a reader that
    // has gone fails the write (-EPIPE), never the program. It cannot take back what it holds.
    std::unique_ptr<OutputByteStream> write;
};

// A pipe whose buffer is as small as the system allows from `capacity` up (one page, 4096
// bytes, on Linux: the size of a sound card's default raw MIDI buffer).
std::optional<Ends> open (std::size_t capacity);
} // namespace pipes
