#include "app/CommandLine.h"
#include "options/PedalOptionNames.h"
#include "engine/UpdateOutcome.h"
#include "sim/PedalOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace
{
using cli::Options;

std::vector<std::string> words (const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in (text);
    for (std::string w; in >> w;)
        result.push_back (w);
    return result;
}

struct GoodLine
{
    const char* args;
    Options::Action action;
    const char* input;
    const char* output;
    bool simulated;
    const char* pedalOptions; // joined by spaces
    const char* logFile;
    bool noLog;
    Options::Progress progress;
};

const GoodLine goodLines[] = {
    { "--in 1 --out 2", Options::Action::update, "1", "2", false, "", "", false, Options::Progress::automatic },
    { "--in=Pedal --out=pedal", Options::Action::update, "Pedal", "pedal", false, "", "", false, Options::Progress::automatic },
    { "--list", Options::Action::list, "", "", false, "", "", false, Options::Progress::automatic },
    { "--simulated --list", Options::Action::list, "", "", true, "", "", false, Options::Progress::automatic },
    { "--help", Options::Action::help, "", "", false, "", "", false, Options::Progress::automatic },
    { "-h --in x", Options::Action::help, "x", "", false, "", "", false, Options::Progress::automatic },
    { "--version", Options::Action::version, "", "", false, "", "", false, Options::Progress::automatic },
    { "--simulated", Options::Action::update, "", "", true, "", "", false, Options::Progress::automatic },
    { "--simulated --normal-mode --silent packet:5:7 --log run.log", Options::Action::update, "", "", true,
      "--normal-mode --silent packet:5:7", "run.log", false, Options::Progress::automatic },
    { "--simulated --status=erase:2:255 --in 1", Options::Action::update, "1", "", true, "--status=erase:2:255", "",
      false, Options::Progress::automatic },
    { "--in a --out b --no-log --progress plain", Options::Action::update, "a", "b", false, "", "", true, Options::Progress::plain },
    { "--in a --out b --progress=line --log=/tmp/x", Options::Action::update, "a", "b", false, "", "/tmp/x", false, Options::Progress::line },
    { "--in a --out b --log=run=1.log", Options::Action::update, "a", "b", false, "", "run=1.log", false, Options::Progress::automatic },
    // After --simulated, words that are not ours go to the pedal in their order, dashes and all.
    { "--simulated --model-code -1 --in 1 --capture c.syx", Options::Action::update, "1", "", true,
      "--model-code -1 --capture c.syx", "", false, Options::Progress::automatic },
};

TEST (CommandLineParse, every_option_is_read_into_its_field)
{
    for (const auto& line : goodLines)
    {
        SCOPED_TRACE (line.args);
        const auto parsed = cli::parse (words (line.args));
        ASSERT_TRUE (parsed.options.has_value()) << parsed.error;
        const auto& o = *parsed.options;
        EXPECT_EQ (o.action, line.action);
        EXPECT_EQ (o.input, juce::String (line.input));
        EXPECT_EQ (o.output, juce::String (line.output));
        EXPECT_EQ (o.simulated, line.simulated);
        EXPECT_EQ (o.pedalOptions, words (line.pedalOptions));
        EXPECT_EQ (o.logFile, juce::String (line.logFile));
        EXPECT_EQ (o.noLog, line.noLog);
        EXPECT_EQ (o.progress, line.progress);
    }
}

struct BadLine
{
    const char* args;
    const char* error;
};

const BadLine badLines[] = {
    { "--probe", "--probe goes with --list (an update without --in or --out probes by itself)" },
    { "--in 1 --out 1 --probe", "--probe goes with --list (an update without --in or --out probes by itself)" },
    { "--placeholder-images=1", "--placeholder-images takes no value" },
    { "--in", "--in needs a port name or number" },
    { "--in= --out 1", "--in needs a port name or number" },
    { "--in --out 1", "--in needs a port name or number" }, // the next option is not taken as the port
    { "--in 1 --out 2 --log --no-log", "--log needs a file name" },
    { "--in 1 --in 2 --out 1", "--in is given twice" },
    { "--out 1 --out 2", "--out is given twice" },
    { "--in 1 --out 2 --log", "--log needs a file name" },
    { "--log a --log b", "--log is given twice, or with --no-log" },
    { "--no-log --log a", "--log is given twice, or with --no-log" },
    { "--log a --no-log", "--no-log is given with --log" },
    { "--progress fast", "--progress takes auto, line or plain" },
    { "--progress", "--progress takes auto, line or plain" },
    { "--list=yes", "--list takes no value" },
    { "--help=1", "--help takes no value" },
    { "--simulated=1", "--simulated takes no value" },
    { "--list --out 2", "--list takes no --in or --out" },
    { "--colour", "unknown option '--colour'" },
    { "-x", "unknown option '-x'" },
    { "--normal-mode", "--normal-mode is the simulated pedal's: it goes after --simulated" }, // without --simulated
    { "--byte-link 3125 --simulated", "--byte-link is the simulated pedal's: it goes after --simulated" }, // or before it
    { "--byte-link=3125", "--byte-link is the simulated pedal's: it goes after --simulated" },
    { "pedal --simulated --bridge-model", "unexpected argument 'pedal'" },
    { "--normal-mod --simulated", "unknown option '--normal-mod'" },
    { "pedal", "unexpected argument 'pedal'" },
};

TEST (CommandLineParse, every_mistake_is_named_in_one_line)
{
    for (const auto& line : badLines)
    {
        SCOPED_TRACE (line.args);
        const auto parsed = cli::parse (words (line.args));
        EXPECT_FALSE (parsed.options.has_value());
        EXPECT_EQ (parsed.error, juce::String (line.error));
    }
}

// Without --in or --out the update looks for the pedal; --probe only lists.
struct SwitchLine
{
    const char* args;
    Options::Action action;
    bool probe;
    bool placeholderImages;
};

TEST (CommandLineParse, probe_and_placeholder_images_are_read_and_ports_may_be_left_out)
{
    const SwitchLine lines[] = {
        { "", Options::Action::update, false, false },
        { "--in 1", Options::Action::update, false, false },
        { "--out Pedal --placeholder-images", Options::Action::update, false, true },
        { "--list --probe", Options::Action::list, true, false },
        { "--simulated --probe --list", Options::Action::list, true, false },
        { "--in a --out b --placeholder-images", Options::Action::update, false, true },
    };
    for (const auto& line : lines)
    {
        SCOPED_TRACE (line.args);
        const auto parsed = cli::parse (words (line.args));
        ASSERT_TRUE (parsed.options.has_value()) << parsed.error;
        EXPECT_EQ (parsed.options->action, line.action);
        EXPECT_EQ (parsed.options->probe, line.probe);
        EXPECT_EQ (parsed.options->placeholderImages, line.placeholderImages);
    }
}

// The options a help text lists: each line of its option column, "  --name" or "  --name, -n".
std::vector<std::string> listedOptions (const std::string& help)
{
    std::vector<std::string> names;
    std::istringstream in (help);
    for (std::string line; std::getline (in, line);)
        if (line.rfind ("  --", 0) == 0)
            names.push_back (line.substr (2, line.find_first_of (" ,=", 2) - 2));
    return names;
}

bool unknown (const std::string& error) { return error.rfind ("unknown option", 0) == 0; }

TEST (Help, every_option_it_lists_is_taken_by_the_parser)
{
    const auto listed = listedOptions (cli::usage());
    ASSERT_GE (listed.size(), 12u);
    for (const auto& name : listed)
    {
        SCOPED_TRACE (name);
        // tarq-update's own, or the simulated pedal's that it documents (given after --simulated).
        const auto ours = cli::parse ({ name, "1" });
        std::string pedalError;
        pedalsim::parsePedalOptions ({ name, "1" }, pedalError);
        EXPECT_TRUE (! unknown (ours.error.toStdString()) || ! unknown (pedalError)) << ours.error << " / " << pedalError;
    }
    for (const auto* documented : { "--probe", "--placeholder-images", "--byte-link", "--bridge-model" })
        EXPECT_NE (std::find (listed.begin(), listed.end(), documented), listed.end()) << documented;
    // The check can fail: an option nobody takes is refused by both.
    std::string pedalError;
    pedalsim::parsePedalOptions ({ "--colour" }, pedalError);
    EXPECT_TRUE (unknown (cli::parse ({ "--colour" }).error.toStdString()) && unknown (pedalError));
}

TEST (Help, the_simulated_pedals_help_lists_only_options_it_takes)
{
    const auto listed = listedOptions (pedalsim::pedalOptionsUsage ("tarq-pedal-sim", true));
    ASSERT_GE (listed.size(), 15u);
    for (const auto& name : listed)
    {
        SCOPED_TRACE (name);
        std::string error;
        pedalsim::parsePedalOptions ({ name, "1" }, error);
        EXPECT_FALSE (unknown (error)) << error;
    }
}

// What tarq-update passes on after --simulated and what the simulated pedal takes are one list.
TEST (Help, the_pedal_options_tarq_update_sends_after_simulated_are_the_pedals)
{
    const auto listed = listedOptions (pedalsim::pedalOptionsUsage ("tarq-updater-simulated", true));
    for (const auto& name : listed)
    {
        if (name != "--help" && name != "--version")
        {
            EXPECT_TRUE (pedaloptions::isPedalOption (name)) << name;
        }
    }
    for (const auto* name : pedaloptions::names)
    {
        std::string error;
        pedalsim::parsePedalOptions ({ name, "1" }, error);
        EXPECT_FALSE (unknown (error)) << name << ": " << error;
        EXPECT_NE (std::find (listed.begin(), listed.end(), name), listed.end()) << name << " is not in the help";
    }
}

TEST (Help, no_line_of_any_programs_help_passes_80_columns)
{
    const std::pair<const char*, std::string> helps[] = {
        { "tarq-update", cli::usage() },
        { "tarq-pedal-sim", pedalsim::pedalOptionsUsage ("tarq-pedal-sim") },
        { "tarq-updater-simulated", pedalsim::pedalOptionsUsage ("tarq-updater-simulated", true) },
    };
    for (const auto& [program, help] : helps)
    {
        std::istringstream in (help);
        for (std::string line; std::getline (in, line);)
            EXPECT_LE (juce::String::fromUTF8 (line.c_str()).length(), 80) << program << ": " << line;
    }
}

// Every way a device name reaches the terminal goes through the one escaping of outside text.
TEST (Printable, control_characters_in_device_names_never_reach_the_terminal_raw)
{
    const juce::StringArray evil { juce::String::fromUTF8 ("Pedal\x1b]0;owned\x07") };
    EXPECT_EQ (cli::portListing (evil, evil),
               "MIDI inputs:\n  1: Pedal\\x1b]0;owned\\x07\nMIDI outputs:\n  1: Pedal\\x1b]0;owned\\x07\n");
    juce::String error;
    EXPECT_FALSE (cli::choosePort (evil, "nothing", "MIDI input", error));
    EXPECT_FALSE (error.containsChar (0x1b)) << error;
}

PedalProbe::Answer answerOn (int input, int output, bool pedal = true)
{
    PedalProbe::Answer a;
    a.input = input;
    a.output = output;
    a.pedal = pedal;
    return a;
}

struct PedalChoiceCase
{
    const char* what;
    std::vector<PedalProbe::Answer> answers;
    std::optional<int> input, output;
    int chosenInput; // -1: none chosen
};

TEST (OnePedal, exactly_one_pedal_among_the_ports_allowed_else_the_only_device_or_none)
{
    const PedalChoiceCase cases[] = {
        { "one pedal", { answerOn (1, 2) }, {}, {}, 1 },
        { "one pedal beside another make", { answerOn (0, 0, false), answerOn (1, 2) }, {}, {}, 1 },
        { "nothing answered", {}, {}, {}, -1 },
        // The only device there is: the update talks to it, and refuses it by its model code.
        { "only another make", { answerOn (0, 0, false) }, {}, {}, 0 },
        { "two of another make", { answerOn (0, 0, false), answerOn (1, 1, false) }, {}, {}, -1 },
        { "another make on the given input, a pedal elsewhere", { answerOn (0, 0, false), answerOn (1, 1) }, 0, {}, 0 },
        { "two pedals", { answerOn (0, 0), answerOn (1, 1) }, {}, {}, -1 },
        { "two pedals, the input given", { answerOn (0, 0), answerOn (1, 1) }, 1, {}, 1 },
        { "two pedals, the output given", { answerOn (0, 0), answerOn (1, 1) }, {}, 0, 0 },
        { "the given input is not the pedal's", { answerOn (0, 0) }, 1, {}, -1 },
        { "one pedal heard on two inputs", { answerOn (0, 0), answerOn (1, 0) }, {}, {}, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto chosen = cli::onePedal (c.answers, c.input, c.output);
        EXPECT_EQ (chosen ? chosen->input : -1, c.chosenInput);
    }
}

TEST (CommandLineParse, a_value_may_itself_look_like_a_word_with_spaces)
{
    const auto parsed = cli::parse ({ "--in", "USB MIDI Interface 1", "--out", "USB MIDI Interface 2" });
    ASSERT_TRUE (parsed.options.has_value());
    EXPECT_EQ (parsed.options->input, "USB MIDI Interface 1");
    EXPECT_EQ (parsed.options->output, "USB MIDI Interface 2");
}

// The manual page's exit status list, in its order: the documentation the codes are pinned to.
std::vector<std::pair<int, std::string>> manualExitCodes()
{
    std::ifstream in (UPDATER_MANUAL_PAGE);
    std::vector<std::pair<int, std::string>> codes;
    bool inSection = false;
    for (std::string line; std::getline (in, line);)
    {
        if (line.rfind (".SH", 0) == 0)
            inSection = line == ".SH \"EXIT STATUS\"" || line == ".SH EXIT STATUS";
        else if (inSection && line.rfind (".B ", 0) == 0)
            codes.push_back ({ std::stoi (line.substr (3)), {} });
        else if (inSection && ! codes.empty() && codes.back().second.empty() && line.rfind (".", 0) != 0)
            codes.back().second = juce::String (line).replace ("\\-", "-").toStdString();
    }
    return codes;
}

std::vector<std::pair<int, std::string>> helpExitCodes()
{
    const auto usage = cli::usage();
    const auto listStart = usage.find ("Exit codes:\n");
    std::vector<std::pair<int, std::string>> codes;
    if (listStart == std::string::npos)
        return codes;
    std::istringstream in (usage.substr (listStart + std::string ("Exit codes:\n").size()));
    for (std::string line; std::getline (in, line);)
    {
        // A meaning too long for one line goes on under itself, 7 columns in.
        if (line.rfind ("       ", 0) == 0 && ! codes.empty())
        {
            codes.back().second += " " + line.substr (7);
            continue;
        }
        const auto gap = line.find ("  ", line.find_first_not_of (' '));
        codes.push_back ({ std::stoi (line.substr (0, gap)), gap == std::string::npos ? "" : line.substr (gap + 2) });
    }
    return codes;
}

std::string manualSays (int code)
{
    for (const auto& [c, meaning] : manualExitCodes())
        if (c == code)
            return meaning;
    return "(no such code in the manual page)";
}

TEST (ExitCodes, help_lists_the_codes_and_meanings_of_the_manual_page)
{
    const auto manual = manualExitCodes();
    ASSERT_GE (manual.size(), 10u) << "the manual page's EXIT STATUS was not found: " << UPDATER_MANUAL_PAGE;
    EXPECT_EQ (helpExitCodes(), manual);
}

// The boxes' texts, icons and titles are the pedal maker's, written here once; the codes are
// those the manual page documents for each box.
struct OutcomeCase
{
    UpdateOutcome outcome;
    OutcomeRow::Icon icon;
    const char* title;
    const char* text;   // with the image word "Boot"
    const char* manual; // what the manual says of its code; nullptr: the quoted box
};

TEST (ExitCodes, each_box_is_one_outcome_whose_code_the_manual_gives_for_it)
{
    using Icon = OutcomeRow::Icon;
    const OutcomeCase cases[] = {
        { UpdateOutcome::completed, Icon::information, "", "Firmware update completed!", nullptr },
        { UpdateOutcome::identityTimeOut, Icon::warning, "ERROR", "Time out error(1)", nullptr },
        { UpdateOutcome::versionUpTimeOut, Icon::warning, "ERROR", "Time out error(2)", nullptr },
        { UpdateOutcome::eraseTimeOut, Icon::warning, "ERROR", "Time out error(3)", nullptr },
        { UpdateOutcome::packetTimeOut, Icon::warning, "ERROR", "Time out error(4)", nullptr },
        { UpdateOutcome::processedTimeOut, Icon::warning, "ERROR", "Time out error(5)", nullptr },
        { UpdateOutcome::transferError, Icon::warning, "ERROR", "Transfer error occurred.", nullptr },
        { UpdateOutcome::illegalDevice, Icon::warning, "ERROR", "Illegal device connected.", nullptr },
        { UpdateOutcome::notInVersionUpMode, Icon::warning, "ERROR", "Please set the Version-up mode.", nullptr },
        { UpdateOutcome::imageMissing, Icon::warning, "ERROR", "Boot file doesn't exist.", "a firmware image is missing" },
        { UpdateOutcome::imageUnreadable, Icon::warning, "ERROR", "Failed to load Boot file.", "unreadable" },
        { UpdateOutcome::imageDamaged, Icon::warning, "ERROR", "Invalid Boot file.", "damaged" },
        { UpdateOutcome::imageTooLarge, Icon::warning, "ERROR", "Boot file is too large.", "too large" },
        { UpdateOutcome::imagesNotLoaded, Icon::warning, "ERROR", "Failed to load binary file.", "a firmware image" },
        { UpdateOutcome::inputNotOpened, Icon::warning, "ERROR", "Can't open MIDI In device.", nullptr },
        { UpdateOutcome::outputNotOpened, Icon::warning, "ERROR", "Can't open MIDI Out device.", nullptr },
        { UpdateOutcome::interrupted, Icon::none, "", "", "interrupted by Ctrl-C" },
    };
    std::set<UpdateOutcome> covered;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_TRUE (covered.insert (c.outcome).second);
        const auto& row = outcomeRow (c.outcome);
        EXPECT_EQ (row.icon, c.icon);
        EXPECT_EQ (juce::String (row.title), c.title);
        EXPECT_EQ (outcomeText (c.outcome, "Boot"), c.text);
        const auto expected = c.manual != nullptr ? std::string (c.manual) : "\"" + std::string (c.text) + "\"";
        EXPECT_NE (manualSays (row.exitCode).find (expected), std::string::npos)
            << "exit code " << row.exitCode << " is documented as: " << manualSays (row.exitCode);
    }
    EXPECT_EQ (covered.size(), static_cast<size_t> (outcomeCount)) << "an outcome without its box here";
}

// The endings no outcome gives: each code is the one the manual documents for that event.
TEST (ExitCodes, each_command_line_ending_has_the_code_the_manual_gives_for_it)
{
    using cli::Ending;
    const std::pair<Ending, const char*> cases[] = {
        { Ending::badCommandLine, "bad command line" },
        { Ending::noSinglePedal, "no single pedal found" },
        { Ending::placeholderImages, "the project's placeholders" },
        { Ending::noMidiService, "no MIDI service" },
        { Ending::portsNotUsable, "\"Can't open MIDI Out device.\"" },
        { Ending::interrupted, "interrupted by Ctrl-C" },
    };
    for (const auto& [ending, words] : cases)
    {
        const int code = cli::exitCode (ending);
        EXPECT_NE (manualSays (code).find (words), std::string::npos)
            << words << ": exit code " << code << " is documented as: " << manualSays (code);
    }
}

struct PortCase
{
    const char* selector;
    int index; // -1: refused
    const char* error;
};

TEST (ChoosePort, an_exact_name_a_number_or_a_unique_part)
{
    const juce::StringArray names { "Midi Through Port-0", "USB MIDI 1", "USB MIDI 10", "Pedal", "3" };
    const PortCase cases[] = {
        { "Pedal", 3, "" },
        { "pedal", 3, "" },            // a part, any case
        { "USB MIDI 1", 1, "" },       // exact, though also a part of "USB MIDI 10"
        { "midi 10", 2, "" },
        { "1", 0, "" },                // a number from 1
        { "5", 4, "" },
        { "3", 4, "" },                // an exact name before a number
        { "through", 0, "" },
        { "usb", -1, "the MIDI input 'usb' is ambiguous; it matches:\n  2: USB MIDI 1\n  3: USB MIDI 10" },
        { "keyboard", -1, "no MIDI input 'keyboard'; the MIDI inputs are:\n  1: Midi Through Port-0\n  2: USB MIDI 1\n  3: USB MIDI 10\n  4: Pedal\n  5: 3" },
        { "6", -1, "no MIDI input '6'; the MIDI inputs are:" },
        { "0", -1, "no MIDI input '0'; the MIDI inputs are:" },
        { "99999999999", -1, "no MIDI input '99999999999'" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selector);
        juce::String error;
        const auto index = cli::choosePort (names, c.selector, "MIDI input", error);
        EXPECT_EQ (index.value_or (-1), c.index);
        EXPECT_TRUE (error.startsWith (c.error)) << error;
    }
}

// Two pedals of one model: the name alone cannot say which, and taking the first would update
// the wrong one.
TEST (ChoosePort, a_name_listed_twice_is_ambiguous_and_its_numbers_choose)
{
    const juce::StringArray names { "Midi Through Port-0", "Simulated Pedal", "Simulated Pedal" };
    juce::String error;
    EXPECT_FALSE (cli::choosePort (names, "Simulated Pedal", "MIDI input", error).has_value());
    EXPECT_EQ (error, "the MIDI input 'Simulated Pedal' is ambiguous; it matches:\n  2: Simulated Pedal\n  3: Simulated Pedal");
    EXPECT_EQ (cli::choosePort (names, "pedal", "MIDI input", error), std::nullopt);
    EXPECT_EQ (cli::choosePort (names, "3", "MIDI input", error), 2);
}

TEST (ChoosePort, an_empty_list_says_there_is_none)
{
    juce::String error;
    EXPECT_FALSE (cli::choosePort ({}, "1", "MIDI output", error).has_value());
    EXPECT_EQ (error, "no MIDI output '1'; the MIDI outputs are: (there are none)");
}

TEST (PortListing, numbers_from_one_and_says_none)
{
    EXPECT_EQ (cli::portListing ({ "A", "B" }, {}), "MIDI inputs:\n  1: A\n  2: B\nMIDI outputs:\n  (none)\n");
}
} // namespace
