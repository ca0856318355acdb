#include "images/MyMacUtility.h"

#include "platform/Md5Digest.h"
#include "images/ResourceFiles.h"

#include <algorithm>
#include <new>
#include <vector>

namespace
{
constexpr auto resourceType = "BIN";

// The MD5 of the file's first `length` bytes, read in chunks at 64-bit offsets, each chunk
// into `destination (offset, size)` and digested from there. The length was taken when the
// file was opened: a file that grows later is read up to that length. A read that fails or
// ends early (the file was shortened) gives no digest: the pass stops rather than read again
// without progress.
template <typename Destination>
std::optional<Md5Digest::Bytes> readAndDigest (ImageFileReader& reader, std::uint64_t length, Destination&& destination)
{
    Md5Digest md5;

    for (std::uint64_t offset = 0; offset < length;)
    {
        const auto wanted = static_cast<std::size_t> (std::min (length - offset, MyMacUtility::digestChunkSize));
        auto* bytes = destination (offset, wanted);
        const auto got = reader.readAt (offset, bytes, wanted);
        if (got <= 0 || static_cast<std::uint64_t> (got) > wanted)
            return std::nullopt;

        md5.add (bytes, static_cast<std::size_t> (got));
        offset += static_cast<std::uint64_t> (got);

        if (static_cast<std::size_t> (got) < wanted)
            return std::nullopt;
    }

    return md5.finish();
}

// A resource opened for reading, with its length taken once.
struct OpenedImage
{
    std::unique_ptr<ImageFileReader> reader;
    std::uint64_t length = 0;
};

std::optional<OpenedImage> openImage (std::unique_ptr<ImageFileReader> reader)
{
    if (reader == nullptr)
        return std::nullopt;
    const auto end = reader->seekToEnd();
    if (end < 0)
        return std::nullopt;
    return OpenedImage { std::move (reader), static_cast<std::uint64_t> (end) };
}

// One chunk held at a time, whatever the file's size.
std::optional<Md5Digest::Bytes> digestOnly (std::optional<OpenedImage> image)
{
    if (! image)
        return std::nullopt;
    std::vector<std::uint8_t> chunk (static_cast<std::size_t> (std::min (image->length, MyMacUtility::digestChunkSize)));
    return readAndDigest (*image->reader, image->length, [&chunk] (std::uint64_t, std::size_t) { return chunk.data(); });
}

bool matches (const std::optional<Md5Digest::Bytes>& digest, const juce::String& expectedDigest)
{
    return digest.has_value() && Md5Digest::toHex (*digest) == expectedDigest;
}
} // namespace

int MyMacUtility::loadBinaryData (const ResourceFiles& resources, juce::String name, juce::String expectedDigest,
                                  juce::MemoryBlock& block, std::uint64_t maxLength, juce::String* actualDigest)
{
    if (actualDigest != nullptr)
        actualDigest->clear();

    const auto file = resources.findResource (name, resourceType);
    if (file == juce::File())
        return notFound;

    const auto image = openImage (resources.openForReading (file));
    if (! image)
        return digestMismatch;
    const auto length = image->length;

    if (length > std::min (maxLength, maxImageLength))
        return tooLarge;

    juce::MemoryBlock whole;
    try
    {
        whole.setSize (static_cast<size_t> (length), false);
    }
    catch (const std::bad_alloc&)
    {
        return readFailed;
    }

    // Read straight into the block and digested from there: what loads is what was checked.
    auto* data = static_cast<char*> (whole.getData());
    const auto digest = readAndDigest (*image->reader, length, [data] (std::uint64_t offset, std::size_t) {
        return data + offset;
    });
    if (! digest)
        return readFailed;
    if (actualDigest != nullptr)
        *actualDigest = Md5Digest::toHex (*digest);
    if (! matches (digest, expectedDigest))
        return digestMismatch;

    block.swapWith (whole);
    return loaded;
}

bool MyMacUtility::checkBinaryMD5 (const ResourceFiles& resources, juce::String name, juce::String expectedDigest)
{
    return matches (digestOnly (openImage (resources.openForReading (resources.findResource (name, resourceType)))),
                    expectedDigest);
}

juce::String MyMacUtility::fileDigest (const juce::File& file)
{
    const auto digest = digestOnly (openImage (systemfiles::openForReading (file)));
    return digest ? Md5Digest::toHex (*digest) : juce::String();
}
