// Start-up cost of checking and loading the five images, beside md5sum over the same files.
//
// Two sets: the sample set shipped beside this program, and a largest-possible set (each
// image exactly as long as its flash region) written into a temporary folder. For each, the
// median of several runs of: the digest pass alone (checkBinaryMD5 five times), the full
// start-up load (loadBinaryData five times: digest pass, then whole-file read), and one
// md5sum process over the five files. The files are in the page cache after the first run,
// so the figures compare the work done, not the disk.

#include "images/ExpectedDigests.h"
#include "images/MyMacUtility.h"
#include "images/ResourceFiles.h"
#include "protocol/DeviceFirmData.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int runs = 15;

struct Image
{
    const char* name;
    juce::String digest;
};

using Clock = std::chrono::steady_clock;

template <typename Work>
double medianMilliseconds (Work&& work)
{
    std::vector<double> times;
    work(); // warm the page cache
    for (int i = 0; i < runs; ++i)
    {
        const auto start = Clock::now();
        work();
        times.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

std::string md5sumCommand (const juce::File& folder, const std::vector<Image>& images)
{
    std::string command = "md5sum --";
    for (const auto& image : images)
        command += " " + folder.getChildFile (juce::String (image.name) + ".BIN").getFullPathName().quoted ('\'').toStdString();
    return command;
}

juce::String md5sumOf (const juce::File& file)
{
    std::string output;
    const auto command = "md5sum -- " + file.getFullPathName().quoted ('\'').toStdString();
    if (auto* pipe = ::popen (command.c_str(), "r"))
    {
        char buffer[256];
        while (auto n = std::fread (buffer, 1, sizeof (buffer), pipe))
            output.append (buffer, n);
        ::pclose (pipe);
    }
    return juce::String (output.substr (0, output.find (' ')));
}

bool measure (const char* title, const juce::File& folder, const std::vector<Image>& images)
{
    const ResourceFolder resources (folder);
    std::int64_t totalBytes = 0;
    for (const auto& image : images)
        totalBytes += folder.getChildFile (juce::String (image.name) + ".BIN").getSize();

    bool allGood = true;
    const auto digestOnly = medianMilliseconds ([&] {
        for (const auto& image : images)
            allGood = MyMacUtility::checkBinaryMD5 (resources, image.name, image.digest) && allGood;
    });
    const auto load = medianMilliseconds ([&] {
        for (const auto& image : images)
        {
            juce::MemoryBlock block;
            allGood = MyMacUtility::loadBinaryData (resources, image.name, image.digest, block) == MyMacUtility::loaded
                      && allGood;
        }
    });
    const auto command = md5sumCommand (folder, images) + " > /dev/null";
    const auto md5sum = medianMilliseconds ([&] { allGood = std::system (command.c_str()) == 0 && allGood; });

    const auto mb = static_cast<double> (totalBytes) / 1e6;
    std::printf ("%s: %lld bytes in five files (median of %d runs)\n", title, static_cast<long long> (totalBytes), runs);
    std::printf ("  digest pass (checkBinaryMD5 x5)   %8.2f ms  %7.1f MB/s  %.2fx md5sum\n", digestOnly,
                 mb / (digestOnly / 1000), digestOnly / md5sum);
    std::printf ("  start-up load (loadBinaryData x5) %8.2f ms  %7.1f MB/s  %.2fx md5sum\n", load,
                 mb / (load / 1000), load / md5sum);
    std::printf ("  md5sum over the same files        %8.2f ms  %7.1f MB/s  (one process, its start included)\n", md5sum, mb / (md5sum / 1000));
    if (! allGood)
        std::printf ("  !! a load or md5sum failed: the figures above are not valid\n");
    return allGood;
}
} // namespace

int main()
{
    const std::vector<Image> sample { { "BOOT", ExpectedDigests::boot },     { "FS", ExpectedDigests::fs },
                                      { "MAIN", ExpectedDigests::main },     { "MAININFO", ExpectedDigests::mainInfo },
                                      { "PRESET", ExpectedDigests::preset } };
    bool ok = measure ("sample set", ApplicationResourceFiles::resourcesFolder(), sample);

    // Each image as long as its region, pseudo-random so nothing compresses or repeats.
    const std::pair<const char*, int> regions[] = {
        { "BOOT", DeviceFirmData::getBootRomDataSize() },         { "FS", DeviceFirmData::getFSRomDataSize() },
        { "MAIN", DeviceFirmData::getMainRomDataSize() },         { "MAININFO", DeviceFirmData::getMainInfoRomDataSize() },
        { "PRESET", DeviceFirmData::getPresetRomDataSize() },
    };
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tarq-bench-images", {}, false);
    folder.createDirectory();
    juce::Random random (20240101);
    std::vector<Image> largest;
    for (const auto& [name, size] : regions)
    {
        juce::MemoryBlock data (static_cast<size_t> (size));
        random.fillBitsRandomly (data.getData(), data.getSize());
        const auto file = folder.getChildFile (juce::String (name) + ".BIN");
        file.replaceWithData (data.getData(), data.getSize());
        largest.push_back ({ name, md5sumOf (file) });
    }
    ok = measure ("largest set (each image fills its region)", folder, largest) && ok;
    folder.deleteRecursively();

    return ok ? 0 : 1;
}
