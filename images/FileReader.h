#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// One image file opened for the digest pass. Closing is the destructor's job.
class ImageFileReader
{
public:
    virtual ~ImageFileReader() = default;

    // The file's length, found by seeking to its end; -1 when the seek fails.
    virtual std::int64_t seekToEnd() = 0;

    // Reads up to `size` bytes starting at `offset`: fewer only at the end of the file.
    // Returns the number of bytes read, or -1 when the read fails.
    virtual std::int64_t readAt (std::uint64_t offset, void* buffer, std::size_t size) = 0;

    // Puts the file's position at `offset`.
    virtual bool seekTo (std::uint64_t offset) = 0;
};

// The operating system's files, through POSIX calls with 64-bit offsets.
namespace PosixFiles
{
// Null when the file cannot be opened or is not a regular file.
std::unique_ptr<ImageFileReader> openForReading (const juce::File& file);

// The whole content of a regular file, or false (and `content` untouched) when it cannot be
// read in full. Files of 2 GiB and more are refused: an image's size is a 32-bit signed count.
bool readWholeFile (const juce::File& file, juce::MemoryBlock& content);
} // namespace PosixFiles
