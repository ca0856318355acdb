// Start-up cost of checking and loading the five images, beside md5sum over the same files:
// time and bytes read.
//
// Two sets: the sample set shipped beside this program, and a largest-possible set (each
// image exactly as long as its flash region) written into a temporary folder. For each:
//   - the digest-only check (checkBinaryMD5 five times);
//   - the check followed by a second, whole-file read of each file: the way start-up used to
//     load, which read every image twice and loaded the second read unchecked;
//   - the start-up load (loadBinaryData five times), which reads each file once;
//   - one md5sum process over the five files.
// Time is the median of several runs; the files are in the page cache after the first run, so
// the figures compare the work done, not the disk. Bytes read are counted twice over, for one
// run: by the kernel (rchar of /proc/<pid>/io, which also counts what md5sum reads to start,
// such as its libraries) and, for the updater's own paths, at the file layer the loader reads
// through. Last, the refusal of a 20 GiB sparse BOOT.BIN, which is judged from its length.

#include "images/ExpectedDigests.h"
#include "platform/FileReader.h"
#include "images/MyMacUtility.h"
#include "images/ResourceFiles.h"
#include "protocol/DeviceFirmData.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

// Bytes a process has read through read()-like calls, as the kernel counts them; -1 if unknown.
std::int64_t rcharOf (const std::string& pid)
{
    std::ifstream io ("/proc/" + pid + "/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// What reading rchar itself adds to it, taken off each count.
std::int64_t rcharOverhead()
{
    const auto first = rcharOf ("self");
    return rcharOf ("self") - first;
}

// The files of a folder, with every byte the readers give counted.
class CountingFolder final : public ResourceFolder
{
public:
    using ResourceFolder::ResourceFolder;

    mutable std::uint64_t bytesRead = 0;

    std::unique_ptr<ImageFileReader> openForReading (const juce::File& file) const override
    {
        auto inner = ResourceFolder::openForReading (file);
        if (inner == nullptr)
            return nullptr;
        return std::make_unique<Reader> (std::move (inner), bytesRead);
    }

private:
    class Reader final : public ImageFileReader
    {
    public:
        Reader (std::unique_ptr<ImageFileReader> r, std::uint64_t& c) : inner (std::move (r)), count (c) {}

        std::int64_t seekToEnd() override { return inner->seekToEnd(); }

        std::int64_t readAt (std::uint64_t offset, void* buffer, std::size_t size) override
        {
            const auto got = inner->readAt (offset, buffer, size);
            if (got > 0)
                count += static_cast<std::uint64_t> (got);
            return got;
        }

    private:
        std::unique_ptr<ImageFileReader> inner;
        std::uint64_t& count;
    };
};

// The former start-up, for comparison: the digest pass, then the whole file read again in one
// piece (and not checked).
bool checkThenReadAgain (const CountingFolder& resources, const Image& image, juce::MemoryBlock& block)
{
    if (! MyMacUtility::checkBinaryMD5 (resources, image.name, image.digest))
        return false;

    const auto reader = resources.openForReading (resources.findResource (image.name, "BIN"));
    if (reader == nullptr)
        return false;
    const auto length = reader->seekToEnd();
    if (length < 0)
        return false;
    block.setSize (static_cast<size_t> (length), false);
    return reader->readAt (0, block.getData(), block.getSize()) == length;
}

// The digests of the largest set come from md5sum, not from the code measured.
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

struct ProcessRun
{
    bool ok = false;
    std::int64_t rchar = -1;
};

// md5sum over the files, its output thrown away. The child is left unreaped until its I/O
// count has been read.
ProcessRun runMd5sum (const juce::File& folder, const std::vector<Image>& images)
{
    std::vector<std::string> args { "md5sum", "--" };
    for (const auto& image : images)
        args.push_back (folder.getChildFile (juce::String (image.name) + ".BIN").getFullPathName().toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    ProcessRun run;
    pid_t pid = 0;
    const auto spawned = ::posix_spawnp (&pid, "md5sum", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    if (! spawned)
        return run;

    siginfo_t info {};
    if (::waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOWAIT) == 0)
        run.rchar = rcharOf (std::to_string (pid));

    int status = 0;
    ::waitpid (pid, &status, 0);
    run.ok = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    return run;
}

struct Row
{
    const char* label;
    double milliseconds;
    std::int64_t kernelBytes;   // rchar, one run
    std::int64_t countedBytes;  // at the file layer, one run; -1 where there is none
};

bool measure (const char* title, const juce::File& folder, const std::vector<Image>& images)
{
    const CountingFolder resources (folder);
    std::int64_t fileBytes = 0;
    for (const auto& image : images)
        fileBytes += folder.getChildFile (juce::String (image.name) + ".BIN").getSize();

    bool allGood = true;

    // One run of `work` with its bytes counted, then the median time of several.
    auto row = [&] (const char* label, auto&& work) {
        resources.bytesRead = 0;
        const auto before = rcharOf ("self");
        work();
        const auto kernel = rcharOf ("self") - before - rcharOverhead();
        const auto counted = static_cast<std::int64_t> (resources.bytesRead);
        return Row { label, medianMilliseconds (work), kernel, counted };
    };

    std::vector<Row> rows;
    rows.push_back (row ("digest only (checkBinaryMD5 x5)", [&] {
        for (const auto& image : images)
            allGood = MyMacUtility::checkBinaryMD5 (resources, image.name, image.digest) && allGood;
    }));
    rows.push_back (row ("digest, then read again (former start-up)", [&] {
        for (const auto& image : images)
        {
            juce::MemoryBlock block;
            allGood = checkThenReadAgain (resources, image, block) && allGood;
        }
    }));
    rows.push_back (row ("start-up load (loadBinaryData x5)", [&] {
        for (const auto& image : images)
        {
            juce::MemoryBlock block;
            allGood = MyMacUtility::loadBinaryData (resources, image.name, image.digest, block,
                                                    MyMacUtility::maxImageLength)
                          == MyMacUtility::loaded
                      && allGood;
        }
    }));

    const auto md5sumRun = runMd5sum (folder, images);
    allGood = md5sumRun.ok && allGood;
    const auto md5sumTime = medianMilliseconds ([&] { allGood = runMd5sum (folder, images).ok && allGood; });
    rows.push_back ({ "md5sum over the same files (one process)", md5sumTime, md5sumRun.rchar, -1 });

    const auto md5sum = rows.back().milliseconds;
    const auto mb = static_cast<double> (fileBytes) / 1e6;
    std::printf ("%s: %lld bytes in five files (time: median of %d runs)\n", title, static_cast<long long> (fileBytes),
                 runs);
    std::printf ("  %-42s %9s %9s %10s %11s %12s %11s\n", "", "ms", "MB/s", "x md5sum", "read/size", "rchar",
                 "file layer");
    for (const auto& r : rows)
    {
        const auto ratio = static_cast<double> (r.kernelBytes) / static_cast<double> (fileBytes);
        std::printf ("  %-42s %9.2f %9.1f %10.2f %10.2fx %12lld", r.label, r.milliseconds, mb / (r.milliseconds / 1000),
                     r.milliseconds / md5sum, ratio, static_cast<long long> (r.kernelBytes));
        if (r.countedBytes >= 0)
            std::printf (" %11lld", static_cast<long long> (r.countedBytes));
        std::printf ("\n");
    }
    std::printf ("  (rchar: bytes read as the kernel counts them, md5sum's own start included; read/size: rchar /\n"
                 "   bytes in the files; file layer: bytes the loader's reads gave)\n");
    if (! allGood)
        std::printf ("  !! a load or md5sum failed: the figures above are not valid\n");
    return allGood;
}
} // namespace

int main()
{
    std::vector<Image> sample;
    for (int i = 0; i < flashRegionCount; ++i)
        sample.push_back ({ flashMap[i].resourceName, ExpectedDigests::byRegion[static_cast<size_t> (i)] });
    bool ok = measure ("sample set", ApplicationResourceFiles::resourcesFolder(), sample);

    // Each image as long as its region, pseudo-random so nothing compresses or repeats.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tarq-bench-images", {}, false);
    folder.createDirectory();
    juce::Random random (20240101);
    std::vector<Image> largest;
    for (const auto& region : flashMap)
    {
        const char* const name = region.resourceName;
        juce::MemoryBlock data (static_cast<size_t> (region.size));
        random.fillBitsRandomly (data.getData(), data.getSize());
        const auto file = folder.getChildFile (juce::String (name) + ".BIN");
        file.replaceWithData (data.getData(), data.getSize());
        largest.push_back ({ name, md5sumOf (file) });
    }
    ok = measure ("largest set (each image fills its region)", folder, largest) && ok;

    // A 20 GiB sparse BOOT.BIN: refused from its length. Digesting it first took about a minute.
    const auto boot = folder.getChildFile ("BOOT.BIN");
    const auto huge = std::int64_t (20) << 30;
    if (::truncate (boot.getFullPathName().toRawUTF8(), static_cast<off_t> (huge)) == 0)
    {
        const CountingFolder resources (folder);
        int result = -1;
        const auto before = rcharOf ("self");
        const auto start = Clock::now();
        juce::MemoryBlock block;
        result = MyMacUtility::loadBinaryData (resources, "BOOT", largest.front().digest, block,
                                               static_cast<std::uint64_t> (DeviceFirmData::getBootRomDataSize()));
        const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        const auto kernel = rcharOf ("self") - before - rcharOverhead();
        std::printf ("20 GiB sparse BOOT.BIN: refused as too large in %.3f ms, %lld bytes read (file layer %llu)\n", ms,
                     static_cast<long long> (kernel), static_cast<unsigned long long> (resources.bytesRead));
        ok = result == MyMacUtility::tooLarge && resources.bytesRead == 0 && ok;
    }
    folder.deleteRecursively();

    return ok ? 0 : 1;
}
