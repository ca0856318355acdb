// The line that stands for a region's packets: what the pedal took, how often they were sent,
// how long the answers took, and how many packets the log did not list.

#include "log/RegionStatistics.h"

#include <gtest/gtest.h>

namespace
{
TEST (RegionStatistics, bytes_count_once_per_packet_taken_and_times_only_for_answered_sends)
{
    RegionStatistics region;
    region.startIfNone (2);
    region.startIfNone (3); // a region once started stays
    region.sendEnded (1, 0, std::nullopt);   // the first packet: no answer
    region.sendEnded (2, 4096, 8.0);         // its resend taken
    region.sendEnded (1, 0, 2.0);            // the second: refused
    region.sendEnded (1, 100, 4.0);          // the third taken
    EXPECT_EQ (region.region(), 2);
    const auto line = region.close ("MAIN");
    ASSERT_TRUE (line);
    EXPECT_EQ (*line, "region=MAIN packets=3 bytes=4196 sends=4 resends=1 not_listed=0 slowest_ms=8.0 average_ms=4.7");
    EXPECT_EQ (region.region(), -1) << "closing starts the next region from nothing";
}

TEST (RegionStatistics, plain_packets_are_listed_up_to_the_limit_and_the_rest_counted)
{
    RegionStatistics region;
    region.startIfNone (0);
    int listed = 0;
    for (int i = 0; i < 10; ++i)
    {
        region.sendEnded (1, 4096, 1.0);
        if (region.listsPlainPackets())
            ++listed;
        else
            region.notListed();
    }
    EXPECT_EQ (listed, RegionStatistics::packetsListedPerRegion);
    EXPECT_EQ (*region.close ("BOOT"),
               "region=BOOT packets=10 bytes=40960 sends=10 resends=0 not_listed=7 slowest_ms=1.0 average_ms=1.0");
}

TEST (RegionStatistics, a_region_with_no_packet_has_no_line)
{
    RegionStatistics none;
    EXPECT_FALSE (none.close ("BOOT"));
    RegionStatistics started;
    started.startIfNone (1);
    EXPECT_FALSE (started.close ("FS"));
}
} // namespace
