/*
 * Adds up the packet sends of one flash region and turns them into a summary line, after which
 * close resets every count.
 */
#include "log/RegionStatistics.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

void RegionStatistics::startIfNone (int regionIndex)
{
    if (index == -1)
        index = regionIndex;
}

void RegionStatistics::sendEnded (int send, std::uint32_t bytesTaken, std::optional<double> ms)
{
    // Only a first send is a new packet, so one packet sent three times gives packets=1, sends=3,
    // resends=2.
    if (send == 1)
        ++packets;
    bytes += bytesTaken;
    ++sends;
    if (ms)
    {
        slowestMs = std::max (slowestMs, *ms);
        totalMs += *ms;
        ++timed;
    }
}

std::optional<std::string> RegionStatistics::close (const char* regionName)
{
    std::optional<std::string> summary;
    if (index != -1 && packets > 0)
    {
        char text[512];
        // The average covers answered sends only; with none it is 0.0 instead of a division by
        // zero.
        std::snprintf (text, sizeof (text),
                       "region=%s packets=%d bytes=%" PRIu64 " sends=%d resends=%d not_listed=%d slowest_ms=%.1f average_ms=%.1f",
                       regionName, packets, bytes, sends, sends - packets, unlisted, slowestMs,
                       timed > 0 ? totalMs / timed : 0.0);
        summary = text;
    }
    *this = {};
    return summary;
}
