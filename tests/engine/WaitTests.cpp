// The waits after a code packet that took several sends: each is told to the observers as it
// begins, with the counts the engine then waits by, and the next packet goes out only after it.

#include "engine/UpdateObserver.h"
#include "tests/support/SimulatedPedalRun.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

namespace
{
// What the update thread told, with the poll count when it told it.
class WaitRecorder final : public UpdateObserver
{
public:
    explicit WaitRecorder (const CountingPollSleeper& p) : poll (p) {}

    struct Seen
    {
        UpdateWait wait;
        long atPoll = 0;
    };

    void phaseStarted (UpdatePhase, int) override {}
    void progressed (std::int32_t, std::int32_t) override {}
    void imageChecked (const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void requestRefused (UpdatePhase, int) override {}
    void identityRefused (int) override {}
    void outputFailed (const PortFailure&) override {}
    void outcomeReported (UpdateOutcome outcome, const juce::String&) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        ending = outcome;
    }

    void waitBegan (const UpdateWait& wait) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        waits.push_back ({ wait, poll.count() });
    }

    void packetSent (std::uint32_t address, int send) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The first send of the packet after a wait.
        if (! waits.empty() && send == 1 && ! nextPacketAt)
            nextPacketAt = std::make_pair (address, poll.count());
    }

    const CountingPollSleeper& poll;
    std::mutex lock;
    std::vector<Seen> waits;
    std::optional<std::pair<std::uint32_t, long>> nextPacketAt;
    std::optional<UpdateOutcome> ending;
};

struct WaitRun : SimulatedPedalRun
{
    WaitRun() : SimulatedPedalRun (boxes, recorder) {}

    RecordingMessageBoxes boxes;
    WaitRecorder recorder { poll };
};

using Kind = UpdateWait::Kind;

struct WaitCase
{
    std::vector<std::string> pedal;
    std::vector<UpdateWait> waits; // as told, in order
    long pollsToNextPacket;        // from the first wait's start to the next packet's first send
};

TEST (OwedAnswerWaits, each_wait_for_answers_still_owed_is_told_as_it_begins_with_the_counts_it_waits_by)
{
    const WaitCase cases[] = {
        // Two sends lost on the way: the third is answered, two answers are owed and never come.
        { { "--lose", "packet:4:2" },
          { { Kind::answersOwed, 0x003000, 3, 2, 2000 }, { Kind::quiet, 0x003000, 3, 2, 7000 } }, 2000 + 7000 },
        // The pedal got the first send and kept quiet: the second is answered, one owed.
        { { "--silent", "packet:3:1" },
          { { Kind::answersOwed, 0x002000, 2, 1, 2000 }, { Kind::quiet, 0x002000, 2, 1, 7000 } }, 2000 + 7000 },
        // A first answer 1.5 s late is taken for the second send, whose own answer then comes
        // at once: no quiet to wait for.
        { { "--late", "packet:3:1500" }, { { Kind::answersOwed, 0x002000, 2, 1, 2000 } }, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pedal[0] + " " + c.pedal[1]);
        WaitRun run;
        run.runWith (c.pedal);
        auto& r = run.recorder;
        EXPECT_EQ (r.ending, UpdateOutcome::completed);
        ASSERT_EQ (r.waits.size(), c.waits.size());
        for (size_t i = 0; i < c.waits.size(); ++i)
        {
            SCOPED_TRACE (i);
            const auto& told = r.waits[i].wait;
            EXPECT_EQ (told.kind, c.waits[i].kind);
            EXPECT_EQ (told.address, c.waits[i].address);
            EXPECT_EQ (told.answeredSend, c.waits[i].answeredSend);
            EXPECT_EQ (told.answers, c.waits[i].answers);
            EXPECT_EQ (told.pollsEach, c.waits[i].pollsEach);
        }
        ASSERT_TRUE (r.nextPacketAt.has_value());
        EXPECT_EQ (r.nextPacketAt->first, c.waits[0].address + 0x1000);
        if (c.pollsToNextPacket >= 0)
        {
            // The quiet begins when the owed answers' window has passed, and the next packet
            // leaves when the quiet has.
            EXPECT_EQ (r.waits[1].atPoll - r.waits[0].atPoll, c.waits[0].pollsEach);
            EXPECT_EQ (r.nextPacketAt->second - r.waits[0].atPoll, c.pollsToNextPacket);
        }
    }
}

TEST (OwedAnswerWaits, an_update_whose_packets_are_each_answered_at_once_waits_for_nothing)
{
    WaitRun run;
    run.runWith ({});
    EXPECT_EQ (run.recorder.ending, UpdateOutcome::completed);
    EXPECT_TRUE (run.recorder.waits.empty());
}

// The words the terminal and the log give, from the counts the engine waits by.
TEST (OwedAnswerWaits, say_what_they_wait_for_in_seconds_from_the_polls)
{
    EXPECT_EQ (waitDescription ({ Kind::answersOwed, 0x003000, 3, 2, 2000 }),
               "an answer came after send 3 of the packet at 0x003000; waiting up to 4 s for the 2 answers the pedal may "
               "still send, so that a late one is not taken for the next packet's");
    EXPECT_EQ (waitDescription ({ Kind::answersOwed, 0x0A5000, 2, 1, 2000 }),
               "an answer came after send 2 of the packet at 0x0A5000; waiting up to 2 s for the answer the pedal may still "
               "send, so that a late one is not taken for the next packet's");
    EXPECT_EQ (waitDescription ({ Kind::quiet, 0x003000, 3, 2, 7000 }),
               "the 2 answers still owed for the packet at 0x003000 did not come; waiting until the pedal has been quiet "
               "for 7 s (at most 14 s) before the next packet, so that a late one is not taken for its answer");
    EXPECT_EQ (waitDescription ({ Kind::quiet, 0x003000, 2, 1, 7000 }),
               "the answer still owed for the packet at 0x003000 did not come; waiting until the pedal has been quiet "
               "for 7 s before the next packet, so that a late one is not taken for its answer");
}
} // namespace
