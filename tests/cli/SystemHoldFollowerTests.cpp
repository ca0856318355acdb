// The computer's hold as every program follows the update: taken at the first erase, let go at
// the ending whatever it is, never taken for an update that ends before the first erase, and
// said once per update.

#include "app/SystemHoldFollower.h"
#include "log/UpdateLog.h"

#include <gtest/gtest.h>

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
        UpdateLog log ("tarq-update", UpdateLog::Destination::file (logFile));
        ASSERT_TRUE (log.start());
        SystemHoldFollower follower (std::make_unique<RecordingHold> (calls, c.systemGives), log,
                                     [&told] (const juce::String& line) { told.add (line); });
        for (const char* e = c.events; *e != 0; ++e)
            switch (*e)
            {
                case 'i': follower.phaseStarted (UpdatePhase::identity, -1); break;
                case 'e': follower.phaseStarted (UpdatePhase::erase, 1); break;
                case 'p': follower.phaseStarted (UpdatePhase::codePacket, 1); break;
                case 'o': follower.outcomeReported (UpdateOutcome::completed, "Firmware update completed!"); break;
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
} // namespace
