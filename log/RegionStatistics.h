#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The code packets of one flash region, counted for the line that sums the region up: the log
// lists only the first few packets of a region that went well, and this line stands for them.
class RegionStatistics final
{
public:
    // Plain packets (taken at their first send) listed one by one per region before the rest
    // are only counted.
    static constexpr int packetsListedPerRegion = 3;

    int region() const noexcept { return index; }
    // A packet of another region (or another request) ends the region; the first packet after
    // that starts the next.
    void startIfNone (int regionIndex);

    // One send of a packet has ended: answered after ms (nothing: never answered), and if that
    // answer was the first acknowledgement of the packet, the data bytes the flash gained.
    void sendEnded (int send, std::uint32_t bytesTaken, std::optional<double> ms);

    // Whether a plain packet's line is still worth listing in this region.
    bool listsPlainPackets() const noexcept { return packets <= packetsListedPerRegion; }
    void notListed() noexcept { ++unlisted; }

    // The region's summary line, if it had a packet; then counts the next region from nothing.
    std::optional<std::string> close (const char* regionName);

private:
    int index = -1;
    int packets = 0;
    int sends = 0;
    std::uint64_t bytes = 0; // only what the pedal took: a packet never answered is not in its flash
    int unlisted = 0;
    double slowestMs = 0.0;
    double totalMs = 0.0;
    int timed = 0;
};
