// The computer's hold as every program follows the update: taken at the first erase, let go at
// the ending whatever it is (before the ending's box, which may wait for a person for hours),
// never taken for an update that ends before the first erase, and said once per update; what
// the system does that no hold refuses (a sleep, the end of the session) recorded as it comes.

#include "app/SystemHoldFollower.h"
#include "log/UpdateLog.h"
#include "tests/support/SimulatedPedalRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
// Records its calls in a string the test owns ("take release ..."), as the system would see them.
class RecordingHold final : public SystemHold
{
public:
    RecordingHold (juce::String& c, bool g) : calls (c), gives (g) {}
    ~RecordingHold() override
    {
        if (held)
            calls << "release ";
    }
    bool take (juce::String& whyNot) override
    {
        calls << "take ";
        if (! gives)
            whyNot = "no system bus: No such file or directory";
        held = gives;
        return held;
    }
    void release() override
    {
        if (held)
            calls << "release ";
        held = false;
    }

private:
    juce::String& calls;
    const bool gives;
    bool held = false;
};

struct HoldCase
{
    const char* name;
    const char* events; // i identity, e erase, p code packet, o outcome, | a mark among the calls
    bool systemGives;
    const char* calls;  // once the follower is gone: after the mark, the program's end
    int heldLines, notHeldLines;
};

class Hold : public ::testing::TestWithParam<HoldCase>
{
};

TEST_P (Hold, is_taken_from_the_first_erase_to_the_ending_and_said_once)
{
    const auto& c = GetParam();
    const auto logFile = juce::File::createTempFile (".log");
    juce::String calls;
    juce::StringArray told;
    {
        UpdateState state;
        UpdateLog log ("tarq-update", UpdateLog::Destination::file (logFile), state);
        ASSERT_TRUE (log.start());
        SystemHoldFollower follower (std::make_unique<RecordingHold> (calls, c.systemGives), state, log,
                                     [&told] (const juce::String& line) { told.add (line); });
        UpdateFollowers report (state);
        report.add (follower);
        for (const char* e = c.events; *e != 0; ++e)
            switch (*e)
            {
                case 'i': report.phaseStarted (UpdatePhase::identity, -1); break;
                case 'e': report.phaseStarted (UpdatePhase::erase, 1); break;
                case 'p': report.phaseStarted (UpdatePhase::codePacket, 1); break;
                case 'o': report.outcomeReported (UpdateOutcome::completed, "Firmware update completed!"); break;
                case '|': calls << "| "; break;
                default: FAIL() << "no such event " << *e;
            }
        log.finish();
    }
    EXPECT_EQ (calls.trim(), juce::String (c.calls));

    const auto text = logFile.loadFileAsString();
    logFile.deleteFile();
    const auto held = SystemHoldFollower::heldText();
    const auto notHeld = SystemHoldFollower::notHeldText ("no system bus: No such file or directory");
    EXPECT_EQ (told.size(), c.heldLines + c.notHeldLines) << told.joinIntoString ("\n");
    EXPECT_EQ (told.joinIntoString ("\n").indexOf (held) >= 0, c.heldLines > 0);
    EXPECT_EQ (text.indexOf (held) >= 0, c.heldLines > 0) << text;
    EXPECT_EQ (text.indexOf (notHeld) >= 0, c.notHeldLines > 0) << text;
    int lines = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        lines += line.contains (held) || line.contains (notHeld) ? 1 : 0;
    EXPECT_EQ (lines, c.heldLines + c.notHeldLines) << text;
}

INSTANTIATE_TEST_SUITE_P (
    Table, Hold,
    ::testing::Values (
        HoldCase { "let_go_at_the_ending_not_at_the_end_of_the_program", "i|e|pep|o|", true, "| take | | release |", 1, 0 },
        HoldCase { "an_update_that_ends_before_the_first_erase_takes_nothing", "io|", true, "|", 0, 0 },
        HoldCase { "the_program_ending_mid_write_lets_go", "iep|", true, "take | release", 1, 0 },
        HoldCase { "a_second_update_holds_again_and_says_so_again", "ieo|ieo|", true, "take release | take release |", 2, 0 },
        HoldCase { "a_system_that_gives_none_is_said_once_and_never_let_go", "ieepo|", false, "take |", 0, 1 }),
    [] (const auto& c) { return std::string (c.param.name); });

// A hold that says whether it is held, and lets the test be the system that it hears.
class ListeningHold final : public SystemHold
{
public:
    explicit ListeningHold (std::shared_ptr<std::atomic<bool>> h, std::shared_ptr<Heard> e) : held (std::move (h)), heard (std::move (e)) {}
    ~ListeningHold() override { held->store (false); }
    bool take (juce::String&) override
    {
        held->store (true);
        return true;
    }
    void release() override { held->store (false); }
    void hear (Heard h) override { *heard = std::move (h); }

private:
    std::shared_ptr<std::atomic<bool>> held;
    std::shared_ptr<Heard> heard;
};

// Records whether the computer was still held as each box went up: the box waits for a person.
class HoldAtEachBox final : public MessageBoxes
{
public:
    explicit HoldAtEachBox (std::shared_ptr<std::atomic<bool>> h) : held (std::move (h)) {}
    void show (juce::MessageBoxIconType, const juce::String& title, const juce::String&) override
    {
        boxes.add (title + (held->load() ? " (held)" : ""));
    }
    bool ask (const juce::String&, const juce::String&, const juce::String&, const juce::String&) override { return false; }

    juce::StringArray boxes;

private:
    std::shared_ptr<std::atomic<bool>> held;
};

struct EndingCase
{
    const char* name;
    std::vector<std::string> pedal; // the simulated pedal's options
    bool erased;                    // the ending came after the first erase
};

class HoldAtTheEnding : public ::testing::TestWithParam<EndingCase>
{
};

TEST_P (HoldAtTheEnding, is_let_go_before_the_endings_box_goes_up)
{
    const auto& c = GetParam();
    auto held = std::make_shared<std::atomic<bool>> (false);
    auto heard = std::make_shared<SystemHold::Heard>();
    UpdateState state;
    UpdateLog log ("tarq-updater", UpdateLog::Destination::nowhere(), state);
    juce::StringArray told;
    SystemHoldFollower follower (std::make_unique<ListeningHold> (held, heard), state, log,
                                 [&told] (const juce::String& line) { told.add (line); });
    UpdateFollowers report (state);
    report.add (follower);
    HoldAtEachBox boxes (held);
    SimulatedPedalRun run (boxes, report);
    run.runWith (c.pedal);
    ASSERT_EQ (boxes.boxes.size(), 1) << boxes.boxes.joinIntoString ("\n");
    EXPECT_FALSE (boxes.boxes[0].endsWith ("(held)")) << "the box waits with the computer still held: " << boxes.boxes[0];
    EXPECT_EQ (told.size(), c.erased ? 1 : 0) << told.joinIntoString ("\n");
    EXPECT_FALSE (held->load());
}

INSTANTIATE_TEST_SUITE_P (
    Endings, HoldAtTheEnding,
    ::testing::Values (EndingCase { "completion", {}, true },
                       EndingCase { "a_refused_erase", { "--status", "erase:2:255" }, true },
                       EndingCase { "a_code_packet_never_answered", { "--silent", "packet:5:7" }, true },
                       EndingCase { "a_refused_code_packet", { "--status", "packet:3:255" }, true },
                       EndingCase { "the_processed_notice_never_answered", { "--silent", "processed" }, true },
                       EndingCase { "a_pedal_not_in_version_up_mode", { "--normal-mode" }, false }),
    [] (const auto& c) { return std::string (c.param.name); });

struct ListeningFixture
{
    ListeningFixture()
    {
        EXPECT_TRUE (log.start());
        SystemHoldFollower::Voice voice;
        voice.tell = [this] (const juce::String& line) { told.add (line); };
        voice.tellAtOnce = [this] (const juce::String& line) { toldAtOnce.add (line); };
        voice.hasWindow = false;
        voice.sessionEndCode = 130;
        follower = std::make_unique<SystemHoldFollower> (std::make_unique<ListeningHold> (held, heard), state, log,
                                                         std::move (voice));
        report.add (*follower);
    }
    ~ListeningFixture()
    {
        report.remove (*follower);
        follower.reset();
        logFile.deleteFile();
    }
    juce::StringArray logLines() { return juce::StringArray::fromLines (logFile.loadFileAsString().trimEnd()); }

    const juce::File logFile = juce::File::createTempFile (".log");
    UpdateState state;
    UpdateLog log { "tarq-update", UpdateLog::Destination::file (logFile), state };
    UpdateFollowers report { state };
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>> (false);
    std::shared_ptr<SystemHold::Heard> heard = std::make_shared<SystemHold::Heard>();
    juce::StringArray told, toldAtOnce;
    std::unique_ptr<SystemHoldFollower> follower;
};

TEST (SystemHoldFollower, a_session_ending_while_the_pedal_is_written_closes_the_log_with_it_and_says_so_at_once)
{
    ListeningFixture f;
    f.report.phaseStarted (UpdatePhase::identity, -1);
    f.report.phaseStarted (UpdatePhase::erase, 0);
    f.report.phaseStarted (UpdatePhase::codePacket, 0);
    ASSERT_TRUE (f.heard->sessionEnding);
    EXPECT_EQ (f.heard->sessionEnding(), 130);

    const auto lines = f.logLines();
    ASSERT_GE (lines.size(), 2);
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("ended: the session ended while the pedal was being written, exit code 130"))
        << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.joinIntoString ("\n").contains (SystemHoldFollower::sessionEndedText (true)));
    EXPECT_EQ (f.toldAtOnce, juce::StringArray (SystemHoldFollower::sessionEndedText (true)));

    // The update thread's lines after that change nothing: the log is closed.
    f.report.outcomeReported (UpdateOutcome::interrupted, {});
    f.log.note ("after the end");
    EXPECT_EQ (f.logLines(), lines);
}

TEST (SystemHoldFollower, a_session_ending_before_the_writing_says_only_that_it_ended)
{
    ListeningFixture f;
    f.report.phaseStarted (UpdatePhase::identity, -1);
    EXPECT_EQ (f.heard->sessionEnding(), 130);
    const auto lines = f.logLines();
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("ended: the session ended, exit code 130")) << lines.joinIntoString ("\n");
    EXPECT_EQ (f.toldAtOnce, juce::StringArray (SystemHoldFollower::sessionEndedText (false)));
}

TEST (SystemHoldFollower, a_sleep_while_the_pedal_is_written_is_recorded_at_once_and_said_in_the_next_step)
{
    ListeningFixture f;
    ASSERT_TRUE (f.heard->suspending);
    f.heard->suspending(); // before the writing: nothing at stake
    EXPECT_FALSE (f.state.reach().computerSlept);
    f.report.phaseStarted (UpdatePhase::erase, 0);
    f.heard->suspending();
    EXPECT_TRUE (f.logFile.loadFileAsString().contains (SystemHoldFollower::suspendingText())) << "on disk at once";
    f.report.outcomeReported (UpdateOutcome::packetTimeOut, "time-out");

    // What the person is told after the ending: the terminal's next step, the window's box and
    // the log's last lines are made from the same state.
    const juce::String slept ("the computer went to sleep while the pedal was being written");
    const auto step = nextStep (*f.state.ending(), f.state.reach(), NextStepReader::terminal);
    EXPECT_TRUE (step.happened.contains (slept)) << step.happened;
    EXPECT_TRUE (step.next.endsWith ("keep the lid open and do not put the computer to sleep until the update ends"))
        << step.next;
    f.log.finish();
    const auto lines = f.logLines();
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("failed: ") && lines.joinIntoString ("\n").contains (slept))
        << lines.joinIntoString ("\n");
    EXPECT_EQ (f.told, (juce::StringArray { SystemHoldFollower::heldText (false), SystemHoldFollower::suspendingText() }));

    // A second update that the computer sleeps through no more says nothing of it.
    f.report.phaseStarted (UpdatePhase::erase, 0);
    f.report.outcomeReported (UpdateOutcome::packetTimeOut, "time-out");
    EXPECT_FALSE (nextStep (*f.state.ending(), f.state.reach(), NextStepReader::terminal).happened.contains (slept));
}
} // namespace
