#pragma once

#include <utility>

// Owns one of the system's descriptors (a file, an end of a pipe, an event) and closes it
// exactly once: when the owner goes, or at reset(). Moves, never copies.
class FileDescriptor final
{
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor (int d) noexcept : fd (d) {}
    ~FileDescriptor() { reset(); }

    FileDescriptor (FileDescriptor&& other) noexcept : fd (other.release()) {}
    FileDescriptor& operator= (FileDescriptor&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            fd = other.release();
        }
        return *this;
    }
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    int get() const noexcept { return fd; }
    bool isOpen() const noexcept { return fd >= 0; }

    // Hands the descriptor to another owner; this one no longer closes it.
    int release() noexcept { return std::exchange (fd, -1); }

    // Closes it now (each system's folder says how).
    void reset() noexcept;

private:
    int fd = -1;
};
