// The simulated pedal's command line.

#include "sim/PedalOptions.h"

#include "platform/posix/Pipe.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Compared and printed here only, by the expectations below.
namespace pedalsim
{
static bool operator== (const FaultRule& a, const FaultRule& b)
{
    return a.kind == b.kind && a.nth == b.nth && a.times == b.times && a.action == b.action && a.delayMs == b.delayMs
           && a.status == b.status;
}

static std::ostream& operator<< (std::ostream& os, const FaultRule& r)
{
    return os << "{kind " << static_cast<int> (r.kind) << ", nth " << r.nth << ", times " << r.times << ", action "
              << static_cast<int> (r.action) << ", delay " << r.delayMs << ", status " << r.status << "}";
}

} // namespace pedalsim

namespace
{
using pedalsim::FaultRule;
using pedalsim::PedalOptions;
using pedalsim::RequestKind;

struct GoodCase
{
    const char* name;
    std::vector<std::string> args;
    std::function<void (PedalOptions&)> expect; // edits the defaults into what must come out
};

void PrintTo (const GoodCase& c, std::ostream* os) { *os << c.name; }


constexpr auto silent = FaultRule::Action::silent;
constexpr auto late = FaultRule::Action::late;
constexpr auto answer = FaultRule::Action::status;

struct GoodOptions : public ::testing::TestWithParam<GoodCase>
{
};

TEST_P (GoodOptions, give_the_behaviour_they_name)
{
    const auto& c = GetParam();
    std::string error;
    const auto parsed = pedalsim::parsePedalOptions (c.args, error);
    PedalOptions expected;
    c.expect (expected);
    // A system with no pipe for the link refuses it, and says why.
    if (const auto why = pipes::whyUnavailable(); why && expected.byteLinkBytesPerSecond > 0.0)
    {
        EXPECT_FALSE (parsed.has_value());
        EXPECT_EQ (error, "--byte-link cannot be used on this system: " + *why);
        return;
    }
    ASSERT_TRUE (parsed.has_value()) << error;

    const auto& got = parsed->behaviour;
    const auto& want = expected.behaviour;
    EXPECT_EQ (got.modelCode, want.modelCode);
    EXPECT_EQ (got.versionUpMode, want.versionUpMode);
    EXPECT_EQ (got.echoRequests, want.echoRequests);
    EXPECT_EQ (got.noiseBetweenReplies, want.noiseBetweenReplies);
    EXPECT_EQ (got.replyDelayMs, want.replyDelayMs);
    EXPECT_EQ (got.linkBytesPerSecond, want.linkBytesPerSecond);
    EXPECT_EQ (got.faults, want.faults);
    EXPECT_EQ (parsed->capturePath, expected.capturePath);
    EXPECT_EQ (parsed->flashDumpPath, expected.flashDumpPath);
    EXPECT_EQ (parsed->exitAfterUpdate, expected.exitAfterUpdate);
    EXPECT_EQ (parsed->showHelp, expected.showHelp);
    EXPECT_EQ (parsed->showVersion, expected.showVersion);
    EXPECT_EQ (parsed->byteLinkBytesPerSecond, expected.byteLinkBytesPerSecond);
    EXPECT_EQ (parsed->bridgeModel, expected.bridgeModel);
}

INSTANTIATE_TEST_SUITE_P (
    Pedal, GoodOptions,
    ::testing::Values (
        GoodCase { "none", {}, [] (PedalOptions&) {} },
        GoodCase { "hex_model_code", { "--model-code", "0x62" }, [] (PedalOptions& o) { o.behaviour.modelCode = 0x62; } },
        GoodCase { "decimal_model_code", { "--model-code", "127" }, [] (PedalOptions& o) { o.behaviour.modelCode = 127; } },
        GoodCase { "model_code_zero", { "--model-code=0" }, [] (PedalOptions& o) { o.behaviour.modelCode = 0; } },
        GoodCase { "switches", { "--normal-mode", "--echo", "--noise", "--exit-after-update" },
                   [] (PedalOptions& o)
                   {
                       o.behaviour.versionUpMode = false;
                       o.behaviour.echoRequests = true;
                       o.behaviour.noiseBetweenReplies = true;
                       o.exitAfterUpdate = true;
                   } },
        GoodCase { "delay_and_speed", { "--reply-delay", "250", "--link-speed=3125" },
                   [] (PedalOptions& o)
                   {
                       o.behaviour.replyDelayMs = 250;
                       o.behaviour.linkBytesPerSecond = 3125;
                   } },
        GoodCase { "silent_kind_alone", { "--silent", "identity" },
                   [] (PedalOptions& o) { o.behaviour.faults = { FaultRule { RequestKind::identity, 1, 1, silent } }; } },
        GoodCase { "silent_nth", { "--silent", "erase:2" },
                   [] (PedalOptions& o) { o.behaviour.faults = { FaultRule { RequestKind::erase, 2, 1, silent } }; } },
        GoodCase { "silent_nth_times", { "--silent", "packet:3:6" },
                   [] (PedalOptions& o) { o.behaviour.faults = { FaultRule { RequestKind::codePacket, 3, 6, silent } }; } },
        GoodCase { "silent_from_nth_on", { "--silent", "packet:3:0" },
                   [] (PedalOptions& o) { o.behaviour.faults = { FaultRule { RequestKind::codePacket, 3, 0, silent } }; } },
        GoodCase { "silent_every_one", { "--silent", "processed:*" },
                   [] (PedalOptions& o) { o.behaviour.faults = { FaultRule { RequestKind::processed, 1, 0, silent } }; } },
        GoodCase { "late", { "--late", "versionup:1:1500" },
                   [] (PedalOptions& o) { o.behaviour.faults = { FaultRule { RequestKind::versionUp, 1, 1, late, 1500 } }; } },
        GoodCase { "status_every_one", { "--status", "packet:*:255" },
                   [] (PedalOptions& o) { o.behaviour.faults = { FaultRule { RequestKind::codePacket, 1, 0, answer, 0, 255 } }; } },
        GoodCase { "rules_keep_their_order", { "--late", "packet:1:1500", "--silent=packet:1:2", "--status", "erase:2:0x0B" },
                   [] (PedalOptions& o)
                   {
                       o.behaviour.faults = { FaultRule { RequestKind::codePacket, 1, 1, late, 1500 },
                                              FaultRule { RequestKind::codePacket, 1, 2, silent },
                                              FaultRule { RequestKind::erase, 2, 1, answer, 0, 11 } };
                   } },
        GoodCase { "in_order_slowness_loss_and_stall", { "--busy", "packet:3:4500", "--lose=erase:2", "--lose", "packet:4:7",
                                                         "--stall", "processed:1:800" },
                   [] (PedalOptions& o)
                   {
                       o.behaviour.faults = { FaultRule { RequestKind::codePacket, 3, 1, FaultRule::Action::busy, 4500 },
                                              FaultRule { RequestKind::erase, 2, 1, FaultRule::Action::lost },
                                              FaultRule { RequestKind::codePacket, 4, 7, FaultRule::Action::lost },
                                              FaultRule { RequestKind::processed, 1, 1, FaultRule::Action::stall, 800 } };
                   } },
        GoodCase { "files", { "--capture", "out.syx", "--flash-dump=flash.bin" },
                   [] (PedalOptions& o)
                   {
                       o.capturePath = "out.syx";
                       o.flashDumpPath = "flash.bin";
                   } },
        GoodCase { "byte_link", { "--byte-link", "3125" }, [] (PedalOptions& o) { o.byteLinkBytesPerSecond = 3125; } },
        GoodCase { "byte_link_through_the_bridge_model", { "--bridge-model", "--byte-link=50000" },
                   [] (PedalOptions& o)
                   {
                       o.byteLinkBytesPerSecond = 50000;
                       o.bridgeModel = true;
                   } },
        GoodCase { "value_holding_an_equals_sign", { "--capture=run=1.syx" }, [] (PedalOptions& o) { o.capturePath = "run=1.syx"; } },
        GoodCase { "repeated_value_last_one_counts", { "--model-code", "1", "--model-code=2" },
                   [] (PedalOptions& o) { o.behaviour.modelCode = 2; } },
        GoodCase { "help", { "--help" }, [] (PedalOptions& o) { o.showHelp = true; } },
        GoodCase { "short_help", { "-h" }, [] (PedalOptions& o) { o.showHelp = true; } },
        GoodCase { "version", { "--version" }, [] (PedalOptions& o) { o.showVersion = true; } }),
    [] (const auto& row) { return std::string (row.param.name); });

struct BadCase
{
    const char* name;
    std::vector<std::string> args;
    std::string error;
};

void PrintTo (const BadCase& c, std::ostream* os) { *os << c.name; }

struct BadOptions : public ::testing::TestWithParam<BadCase>
{
};

TEST_P (BadOptions, are_refused_with_a_message_that_names_the_mistake)
{
    const auto& c = GetParam();
    std::string error;
    EXPECT_FALSE (pedalsim::parsePedalOptions (c.args, error).has_value());
    EXPECT_EQ (error, c.error);
}

INSTANTIATE_TEST_SUITE_P (
    Pedal, BadOptions,
    ::testing::Values (
        BadCase { "unknown_option", { "--colour" }, "unknown option '--colour'" },
        BadCase { "stray_argument", { "pedal" }, "unexpected argument 'pedal'" },
        BadCase { "missing_value", { "--model-code" }, "--model-code needs a value" },
        BadCase { "model_code_out_of_range", { "--model-code", "128" }, "--model-code must lie in 0..127: '128'" },
        BadCase { "model_code_hex_out_of_range", { "--model-code", "0x80" }, "--model-code must lie in 0..127: '0x80'" },
        BadCase { "model_code_negative", { "--model-code", "-1" }, "bad number for --model-code: '-1'" },
        BadCase { "model_code_not_a_number", { "--model-code", "65h" }, "bad number for --model-code: '65h'" },
        BadCase { "empty_hex", { "--model-code", "0x" }, "bad number for --model-code: '0x'" },
        BadCase { "huge_number", { "--reply-delay", "99999999999999999999999" },
                  "bad number for --reply-delay: '99999999999999999999999'" },
        BadCase { "delay_over_an_hour", { "--reply-delay", "3600001" }, "--reply-delay must lie in 0..3600000: '3600001'" },
        BadCase { "zero_link_speed", { "--link-speed", "0" }, "--link-speed must lie in 1..1000000000: '0'" },
        BadCase { "switch_with_a_value", { "--echo=yes" }, "--echo takes no value" },
        BadCase { "zero_byte_link", { "--byte-link", "0" }, "--byte-link must lie in 1..1000000000: '0'" },
        BadCase { "bridge_model_without_a_byte_link", { "--bridge-model" }, "--bridge-model needs --byte-link" },
        BadCase { "both_ways_of_charging_the_transfer_time", { "--link-speed", "3125", "--byte-link", "3125" },
                  "--link-speed and --byte-link cannot be combined" },
        BadCase { "unknown_kind", { "--silent", "reset" },
                  "bad KIND for --silent: 'reset' (identity, versionup, erase, packet or processed)" },
        BadCase { "nth_zero", { "--silent", "packet:0" }, "--silent must lie in 1..2147483647: '0'" },
        BadCase { "times_after_star", { "--silent", "packet:*:2" }, "--silent takes no TIMES after '*': 'packet:*:2'" },
        BadCase { "silent_with_too_many_parts", { "--silent", "packet:1:2:3" }, "--silent takes KIND[:N[:TIMES]]: 'packet:1:2:3'" },
        BadCase { "late_without_ms", { "--late", "packet:1" }, "--late takes KIND:N:MS: 'packet:1'" },
        BadCase { "late_bad_ms", { "--late", "packet:1:soon" }, "bad number for --late MS: 'soon'" },
        BadCase { "status_without_status", { "--status", "erase:1" }, "--status takes KIND:N:STATUS: 'erase:1'" },
        BadCase { "status_over_255", { "--status", "erase:1:256" }, "--status STATUS must lie in 0..255: '256'" },
        BadCase { "empty_capture_name", { "--capture=" }, "--capture needs a file name" },
        BadCase { "error_after_good_options", { "--echo", "--noise", "--flash-dump" }, "--flash-dump needs a file name" },
        BadCase { "file_name_left_out_before_the_next_option", { "--capture", "--echo" }, "--capture needs a file name" },
        BadCase { "rule_left_out_at_the_end", { "--late", "packet:1:10", "--silent" }, "--silent needs a value" },
        BadCase { "empty_number", { "--model-code=" }, "--model-code needs a value" },
        BadCase { "first_bad_rule_in_order", { "--late", "packet:1:soon", "--status", "erase:1:256" },
                  "bad number for --late MS: 'soon'" }),
    [] (const auto& row) { return std::string (row.param.name); });

// A mistake is one line naming it, then where the options are told.
TEST (PedalOptionsRefusal, names_the_mistake_in_one_line_and_points_at_help)
{
    for (const auto* program : { "tarq-pedal-sim", "tarq-updater-simulated" })
    {
        std::string error;
        ASSERT_FALSE (pedalsim::parsePedalOptions ({ "--normal-mod" }, error));
        EXPECT_EQ (pedalsim::optionsRefusal (program, error),
                   std::string (program) + ": unknown option '--normal-mod'\nTry '" + program + " --help'.\n");
    }
    EXPECT_EQ (pedalsim::versionLine ("tarq-pedal-sim").rfind ("tarq-pedal-sim ", 0), 0u);
}

TEST (PedalOptionsUsage, says_what_each_program_does)
{
    EXPECT_NE (pedalsim::pedalOptionsUsage ("tarq-updater-simulated", true).find ("Opens the updater's window"), std::string::npos);
    EXPECT_EQ (pedalsim::pedalOptionsUsage ("tarq-pedal-sim").find ("window"), std::string::npos);
    EXPECT_NE (pedalsim::pedalOptionsUsage ("tarq-pedal-sim").find ("MIDI ports \"Simulated"), std::string::npos);
}

TEST (PedalOptionsUsage, names_every_option_and_kind)
{
    const auto usage = pedalsim::pedalOptionsUsage ("tarq-pedal-sim");
    EXPECT_EQ (usage.rfind ("Usage: tarq-pedal-sim [options]", 0), 0u);
    for (const char* word : { "--model-code", "--normal-mode", "--echo", "--noise", "--reply-delay", "--link-speed",
                              "--silent", "--late", "--status", "--capture", "--flash-dump", "--exit-after-update",
                              "--help", "identity", "versionup", "erase", "packet", "processed" })
        EXPECT_NE (usage.find (word), std::string::npos) << word;
    EXPECT_EQ (usage.find ("--byte-link"), std::string::npos) << "only where the program offers it";

    const auto withLink = pedalsim::pedalOptionsUsage ("tarq-updater-simulated", true);
    for (const char* word : { "--byte-link", "--bridge-model", "--link-speed" })
        EXPECT_NE (withLink.find (word), std::string::npos) << word;
}
// A rule written as an option by a test that failed reads back as the same rule.
TEST (FaultRuleOption, reads_back_as_the_same_rule)
{
    const FaultRule rules[] = {
        FaultRule { RequestKind::codePacket, 3, 1, FaultRule::Action::busy, 4500 },
        FaultRule { RequestKind::erase, 2, 1, FaultRule::Action::lost },
        FaultRule { RequestKind::codePacket, 4, 7, silent },
        FaultRule { RequestKind::processed, 1, 0, silent },
        FaultRule { RequestKind::versionUp, 1, 1, late, 1500 },
        FaultRule { RequestKind::codePacket, 1, 0, answer, 0, 255 },
        FaultRule { RequestKind::identity, 1, 1, FaultRule::Action::stall, 800 },
    };
    for (const auto& rule : rules)
    {
        const auto option = pedalsim::faultRuleOption (rule);
        const auto space = option.find (' ');
        std::string error;
        const auto parsed = pedalsim::parsePedalOptions ({ option.substr (0, space), option.substr (space + 1) }, error);
        ASSERT_TRUE (parsed.has_value()) << option << ": " << error;
        ASSERT_EQ (parsed->behaviour.faults.size(), 1u) << option;
        EXPECT_EQ (parsed->behaviour.faults[0], rule) << option;
    }
}
} // namespace
