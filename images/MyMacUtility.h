#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class ResourceFiles;

// Finds, checks and loads the firmware image files. Class-level functions only.
class MyMacUtility final
{
public:
    MyMacUtility() = delete;

    // Results of loadBinaryData.
    enum LoadResult : int
    {
        loaded = 0,         // found, digest matched, the whole file is in the block
        notFound = 1,       // no resource of that name and type
        readFailed = 2,     // the file could not be read whole (a read failed or ended early), or
                            // there was no memory to hold it
        digestMismatch = 3, // the digest did not match, or the file could not be opened
        tooLarge = 4        // longer than the caller's limit (only where a limit is given)
    };

    // The resource `name` of type "BIN" among the given resources, checked against
    // `expectedDigest` (as in checkBinaryMD5) and loaded into `block`, which is written only
    // when the result is `loaded`. The file is read once: the bytes digested are the bytes put
    // into the block. A file longer than `maxLength` (or than a block can hold) is refused
    // from its length alone, before any byte is read: `tooLarge`. A huge file costs nothing.
    // With `actualDigest`, the MD5 of the bytes read (as 32 lowercase hexadecimal digits) goes
    // there once the file has been read whole; it is left empty otherwise.
    static int loadBinaryData (const ResourceFiles& resources, juce::String name, juce::String expectedDigest,
                               juce::MemoryBlock& block, std::uint64_t maxLength,
                               juce::String* actualDigest = nullptr);

    // True when the MD5 of the resource, as 32 lowercase hexadecimal digits, equals
    // `expectedDigest` exactly (no case folding, no trimming). Holds one chunk at a time.
    static bool checkBinaryMD5 (const ResourceFiles& resources, juce::String name, juce::String expectedDigest);

    // The MD5 of a whole file (not only a resource), as 32 lowercase hexadecimal digits; empty
    // when it cannot be read whole. Holds one chunk at a time.
    static juce::String fileDigest (const juce::File& file);

    // Files are read in steps of this size; the digest-only check never holds more.
    static constexpr std::uint64_t digestChunkSize = 1 << 20;

    // An image's size is a 32-bit signed count.
    static constexpr std::uint64_t maxImageLength = 0x7fffffff;
};
