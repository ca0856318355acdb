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
        readFailed = 2,     // the digest matched, but reading the whole file gave nothing
        digestMismatch = 3  // the digest did not match, or the file could not be digested
    };

    // The resource `name` of type "BIN" among the program's own resources. `block` is written
    // only when the result is `loaded`.
    static int loadBinaryData (juce::String name, juce::String expectedDigest, juce::MemoryBlock& block);

    // True when the MD5 of the resource, as 32 lowercase hexadecimal digits, equals
    // `expectedDigest` exactly (no case folding, no trimming).
    static bool checkBinaryMD5 (juce::String name, juce::String expectedDigest);

    // The same, among the given resources.
    static int loadBinaryData (const ResourceFiles& resources, juce::String name, juce::String expectedDigest,
                               juce::MemoryBlock& block);
    static bool checkBinaryMD5 (const ResourceFiles& resources, juce::String name, juce::String expectedDigest);

    // The digest pass reads the file in chunks of this size, never holding more.
    static constexpr std::uint64_t digestChunkSize = 1 << 20;
};
