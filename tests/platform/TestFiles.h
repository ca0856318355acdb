#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Files for the tests that run on every system, made with JUCE's own file classes (by the
// wide name on Windows) or, where only the system can, by the system's file fixtures below.
namespace testfiles
{
// A folder of its own under the temporary folder, removed with everything in it. The random
// name keeps apart the test processes ctest runs at once.
class ScratchFolder final
{
public:
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tarq-file-tests-" + juce::String::toHexString (juce::Random().nextInt64())))
    {
        EXPECT_TRUE (folder.createDirectory().wasOk()) << folder.getFullPathName();
    }
    ~ScratchFolder() { folder.deleteRecursively (false); }

    const juce::File& get() const { return folder; }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};

inline void writeBytes (const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (bytes.empty() || out.write (bytes.data(), bytes.size()));
    out.flush();
    ASSERT_TRUE (out.getStatus().wasOk());
}

// Bytes that are not all alike, so a chunk read at the wrong offset shows.
inline std::vector<std::uint8_t> patterned (std::size_t size, std::uint32_t seed = 1)
{
    std::vector<std::uint8_t> bytes (size);
    auto x = seed * 2654435761u + 1;
    for (auto& b : bytes)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t> (x >> 24);
    }
    return bytes;
}

// A new file with `bytes` at `offset` and nothing before them: a hole the file system need not
// store, so a file of gigabytes takes no room (each system's own calls: tests/platform/<os>/).
bool writeSparse (const juce::File& file, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);
} // namespace testfiles
