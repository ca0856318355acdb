#pragma once

#include "tests/platform/TestFiles.h"
#include "images/ResourceFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A folder of its own under the temporary directory, removed with everything in it.
class TempFolder final
{
public:
    // mkdtemp: ctest runs several test processes at once, each needs a folder of its own.
    TempFolder() : folder (makeFolder()) {}
    ~TempFolder() { folder.deleteRecursively (false); }

    const juce::File& get() const { return folder; }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    static juce::File makeFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tarq-image-tests-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        const auto* made = ::mkdtemp (pattern.data());
        EXPECT_NE (made, nullptr);
        return juce::File (juce::String (pattern));
    }

    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

inline std::vector<std::uint8_t> bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

inline std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

using testfiles::writeBytes;

// Bytes that are not all alike, so a chunk read at the wrong offset changes the digest.
inline std::vector<std::uint8_t> patternedBytes (std::size_t size, std::uint32_t seed = 1)
{
    return testfiles::patterned (size, seed);
}

// The digest of a file as the system's md5sum tool prints it.
inline std::string md5sumOf (const juce::File& file)
{
    const auto command = "md5sum -- " + file.getFullPathName().quoted ('\'').toStdString();
    std::string output;
    if (auto* pipe = ::popen (command.c_str(), "r"))
    {
        char buffer[256];
        while (auto n = std::fread (buffer, 1, sizeof (buffer), pipe))
            output.append (buffer, n);
        ::pclose (pipe);
    }
    return output.substr (0, output.find (' '));
}

// What the reads did with one file.
struct ReadLog
{
    int opened = 0;
    int closed = 0;
    std::vector<std::pair<std::uint64_t, std::size_t>> reads; // offset, size asked
    std::uint64_t bytesRead = 0; // bytes the reads gave, all told
};

// How one file misbehaves, as a disk or another program could make it.
struct FileTrouble
{
    bool cannotOpen = false;
    bool readFails = false;                  // every chunk read fails
    std::optional<std::uint64_t> endsAt;     // shortened to this length after the length was taken
    // Another program writes this content into the file once the first handle on it is closed.
    std::optional<std::vector<std::uint8_t>> replacedOnClose;
    // Another program appends this to the file right after the first chunk has been read.
    std::optional<std::vector<std::uint8_t>> appendedAfterFirstRead;
};

// The real files of a folder, read through the POSIX layer, with the reads recorded and
// chosen files made to misbehave.
class TroubledFolder final : public ResourceFolder
{
public:
    using ResourceFolder::ResourceFolder;

    std::map<juce::String, FileTrouble> trouble;    // by file name, e.g. "FS.BIN"
    mutable std::map<juce::String, ReadLog> logs;   // by file name
    mutable std::vector<juce::String> openOrder;    // file names, as opened for reading

    std::unique_ptr<ImageFileReader> openForReading (const juce::File& file) const override
    {
        const auto name = file.getFileName();
        openOrder.push_back (name);
        const auto t = troubleOf (name);
        if (t.cannotOpen)
            return nullptr;
        auto inner = ResourceFolder::openForReading (file);
        if (inner == nullptr)
            return nullptr;
        auto onClose = [this, file, name] {
            const auto now = troubleOf (name);
            if (now.replacedOnClose && replaced.insert (name).second)
                writeBytes (file, *now.replacedOnClose);
        };
        return std::make_unique<Reader> (std::move (inner), file, logs[name], t, std::move (onClose));
    }

private:
    mutable std::set<juce::String> replaced;

    FileTrouble troubleOf (const juce::String& name) const
    {
        const auto it = trouble.find (name);
        return it == trouble.end() ? FileTrouble {} : it->second;
    }

    class Reader final : public ImageFileReader
    {
    public:
        Reader (std::unique_ptr<ImageFileReader> r, juce::File f, ReadLog& l, FileTrouble t, std::function<void()> closed)
            : inner (std::move (r)), file (std::move (f)), log (l), trouble (std::move (t)), onClose (std::move (closed))
        {
            ++log.opened;
        }
        ~Reader() override
        {
            inner.reset();
            ++log.closed;
            onClose();
        }

        std::int64_t seekToEnd() override { return inner->seekToEnd(); }

        std::int64_t readAt (std::uint64_t offset, void* buffer, std::size_t size) override
        {
            log.reads.emplace_back (offset, size);
            if (trouble.readFails)
                return -1;
            if (trouble.endsAt)
                size = offset >= *trouble.endsAt ? 0 : static_cast<std::size_t> (std::min<std::uint64_t> (size, *trouble.endsAt - offset));
            const auto got = inner->readAt (offset, buffer, size);
            if (got > 0)
                log.bytesRead += static_cast<std::uint64_t> (got);
            if (auto& extra = trouble.appendedAfterFirstRead)
            {
                EXPECT_TRUE (file.appendData (extra->data(), extra->size()));
                extra.reset();
            }
            return got;
        }

    private:
        std::unique_ptr<ImageFileReader> inner;
        juce::File file;
        ReadLog& log;
        FileTrouble trouble;
        std::function<void()> onClose;
    };
};

// The sample set the build digested, as copied beside this test program.
inline juce::File shippedImagesFolder()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getSiblingFile ("resources");
}

inline void copyShippedImagesTo (const juce::File& folder)
{
    for (auto* name : { "BOOT.BIN", "FS.BIN", "MAIN.BIN", "MAININFO.BIN", "PRESET.BIN" })
        ASSERT_TRUE (shippedImagesFolder().getChildFile (name).copyFileTo (folder.getChildFile (name))) << name;
}

inline bool makeSymlink (const juce::File& target, const juce::File& link)
{
    return ::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}
