#include "images/MyMacUtility.h"

#include "images/Md5Digest.h"
#include "images/ResourceFiles.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr auto resourceType = "BIN";

const ResourceFiles& applicationResources()
{
    static const ApplicationResourceFiles resources;
    return resources;
}

// The file's MD5, read in chunks at 64-bit offsets. The length is taken once, at the start:
// a file that grows later is digested up to that length. A file that cannot be opened, or
// that fails or ends before that length (shortened while it is read), has no digest: the
// pass stops rather than read again without progress.
std::optional<Md5Digest::Bytes> digestFile (const ResourceFiles& resources, const juce::File& file)
{
    Md5Digest md5;

    const auto reader = resources.openForReading (file);
    if (reader == nullptr)
        return std::nullopt;

    const auto end = reader->seekToEnd();
    if (end < 0)
        return std::nullopt;
    const auto length = static_cast<std::uint64_t> (end);

    std::vector<std::uint8_t> chunk (static_cast<std::size_t> (std::min (length, MyMacUtility::digestChunkSize)));

    for (std::uint64_t offset = 0; offset < length;)
    {
        const auto wanted = static_cast<std::size_t> (std::min (length - offset, MyMacUtility::digestChunkSize));
        const auto got = reader->readAt (offset, chunk.data(), wanted);
        if (got <= 0 || static_cast<std::uint64_t> (got) > wanted)
            return std::nullopt;

        md5.add (chunk.data(), static_cast<std::size_t> (got));
        offset += static_cast<std::uint64_t> (got);

        if (static_cast<std::size_t> (got) < wanted || ! reader->seekTo (offset))
            return std::nullopt;
    }

    return md5.finish();
}
} // namespace

int MyMacUtility::loadBinaryData (juce::String name, juce::String expectedDigest, juce::MemoryBlock& block)
{
    return loadBinaryData (applicationResources(), std::move (name), std::move (expectedDigest), block);
}

bool MyMacUtility::checkBinaryMD5 (juce::String name, juce::String expectedDigest)
{
    return checkBinaryMD5 (applicationResources(), std::move (name), std::move (expectedDigest));
}

int MyMacUtility::loadBinaryData (const ResourceFiles& resources, juce::String name, juce::String expectedDigest,
                                  juce::MemoryBlock& block)
{
    const auto file = resources.findResource (name, resourceType);
    if (file == juce::File())
        return notFound;

    if (! checkBinaryMD5 (resources, name, expectedDigest))
        return digestMismatch;

    // Not checked again: the digest covers the file as the pass above read it.
    juce::MemoryBlock whole;
    if (! resources.readWholeFile (file, whole))
        return readFailed;

    block.swapWith (whole);
    return loaded;
}

bool MyMacUtility::checkBinaryMD5 (const ResourceFiles& resources, juce::String name, juce::String expectedDigest)
{
    const auto digest = digestFile (resources, resources.findResource (name, resourceType));
    return digest.has_value() && Md5Digest::toHex (*digest) == expectedDigest;
}
