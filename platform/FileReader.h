#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// One image file opened for reading. Closing is the destructor's job.
class ImageFileReader
{
public:
    virtual ~ImageFileReader() = default;

    // The file's length, found by seeking to its end; -1 when the seek fails.
    virtual std::int64_t seekToEnd() = 0;

    // Reads up to `size` bytes starting at `offset`: fewer only at the end of the file.
    // Returns the number of bytes read, or -1 when the read fails. Reads keep no position.
    virtual std::int64_t readAt (std::uint64_t offset, void* buffer, std::size_t size) = 0;
};

// The operating system's files (POSIX calls with 64-bit offsets, or Win32's wide-named ones).
namespace systemfiles
{
// Null when the file cannot be opened or is not a regular file.
std::unique_ptr<ImageFileReader> openForReading (const juce::File& file);
// A regular file, not a folder, device or pipe: only such a file can be an image.
bool isRegularFile (const juce::File& file);
} // namespace systemfiles
