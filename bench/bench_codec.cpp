// Throughput of the packet codec over a whole flash image, sent as the update sends it: in
// chunks of one packet. zlib's crc32 and memcpy over the same bytes, in the same run, give the
// scale to read the figures against.

#include "protocol/DeviceFirmData.h"
#include "protocol/SeptetCodec.h"
#include "protocol/SysExMessages.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int imageSize = static_cast<int> (flashSize); // 4 MiB
constexpr int chunkSize = 4096;
// 4 MiB in 4096-byte chunks gives 1024. The loops below always take a full chunk, so the image
// must stay a multiple of chunkSize or the last call would read past its end.
constexpr int chunks = imageSize / chunkSize;

const std::vector<std::uint8_t>& image()
{
    // Built on the first call and then shared. The fixed seed gives every benchmark and every run
    // the same bytes, and each caller fetches the image before its timed loop, so filling it is
    // not measured.
    static const auto bytes = [] {
        std::vector<std::uint8_t> b (static_cast<size_t> (imageSize));
        std::mt19937 rng (4096);
        for (auto& byte : b)
            byte = static_cast<std::uint8_t> (rng());
        return b;
    }();
    return bytes;
}

void countImageBytes (benchmark::State& state)
{
    // One iteration covers the whole image, so the bytes are iterations times imageSize. Call this
    // after the timed loop, when the iteration count is complete.
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations()) * imageSize);
    state.counters["chunks"] = chunks;
}

void packImage (benchmark::State& state)
{
    const auto& data = image();
    // Allocated once, outside the timing, and overwritten by each chunk.
    std::vector<std::uint8_t> packed (static_cast<size_t> (sysex::packedLength (chunkSize)));
    for (auto _ : state)
    {
        for (int offset = 0; offset < imageSize; offset += chunkSize)
            benchmark::DoNotOptimize (Convert87 (packed.data(), data.data() + offset, chunkSize));
        // DoNotOptimize keeps the returned value; this makes the compiler treat the packed bytes
        // as read too.
        benchmark::ClobberMemory();
    }
    countImageBytes (state);
}

void crcImage (benchmark::State& state)
{
    const auto& data = image();
    for (auto _ : state)
        for (int offset = 0; offset < imageSize; offset += chunkSize)
            benchmark::DoNotOptimize (CalcCrc32 (data.data() + offset, chunkSize));
    countImageBytes (state);
}

void buildCodePackets (benchmark::State& state)
{
    const auto& data = image();
    std::vector<std::uint8_t> sendBuffer (static_cast<size_t> (DeviceFirmData::getSizeSendbuffer()));
    for (auto _ : state)
    {
        for (int offset = 0; offset < imageSize; offset += chunkSize)
            benchmark::DoNotOptimize (sysex::buildCodePacketBody (sendBuffer.data(), 0x65,
                                                                  static_cast<std::uint32_t> (offset), chunkSize,
                                                                  data.data() + offset));
        benchmark::ClobberMemory();
    }
    countImageBytes (state);
}

void zlibCrcImage (benchmark::State& state)
{
    const auto& data = image();
    // The inner crc32 call with a null buffer returns zlib's starting value, so each chunk gets a
    // checksum of its own, not one running over the image.
    for (auto _ : state)
        for (int offset = 0; offset < imageSize; offset += chunkSize)
            benchmark::DoNotOptimize (crc32 (crc32 (0L, nullptr, 0), data.data() + offset, chunkSize));
    countImageBytes (state);
}

void copyImage (benchmark::State& state)
{
    const auto& data = image();
    std::vector<std::uint8_t> copy (static_cast<size_t> (chunkSize));
    for (auto _ : state)
    {
        for (int offset = 0; offset < imageSize; offset += chunkSize)
        {
            std::memcpy (copy.data(), data.data() + offset, chunkSize);
            benchmark::DoNotOptimize (copy.data());
            // Inside the inner loop because every chunk lands in the same buffer: without it the
            // compiler could drop copies that the next one overwrites.
            benchmark::ClobberMemory();
        }
    }
    countImageBytes (state);
}
} // namespace

// The time shown is for one whole image; divide by 1024 for one chunk.
BENCHMARK (packImage)->Name ("Convert87/4MiB_in_4096B_chunks")->Unit (benchmark::kMillisecond);
BENCHMARK (crcImage)->Name ("CalcCrc32/4MiB_in_4096B_chunks")->Unit (benchmark::kMillisecond);
BENCHMARK (buildCodePackets)->Name ("CodePacketBody/4MiB_in_4096B_chunks")->Unit (benchmark::kMillisecond);
BENCHMARK (zlibCrcImage)->Name ("zlib_crc32/4MiB_in_4096B_chunks")->Unit (benchmark::kMillisecond);
BENCHMARK (copyImage)->Name ("memcpy/4MiB_in_4096B_chunks")->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
