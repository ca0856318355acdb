/*
 * Turns the words after the program name into an Options value or a single error line, and holds
 * the texts and exit codes that go with them. Parsing never looks at real ports: selectors stay as
 * typed until choosePort matches them against the names then listed, or onePedal picks from the
 * answers of a probe. Indexes are zero-based inside and shown one higher, so the numbers in
 * portListing are the ones choosePort takes back. Exit codes have one source, the outcome rows
 * plus endingTable, from which both exitCode and the help text are made.
 */
#include "app/CommandLine.h"

#include "app/HelpText.h"

#include "engine/UpdateOutcome.h"
#include "options/OptionParser.h"
#include "options/PedalOptionNames.h"
#include "platform/OutsideText.h"

#include <algorithm>
#include <map>

namespace cli
{
namespace
{
// Shared by two endings, and also what exitCode falls back to for an ending that has no row.
constexpr int usageError = 64;
constexpr int logNotWritableCode = 73; // sysexits' "cannot create output file"

// Ties an ending to its exit code and help words. The help is a bare pointer, so it must point at
// a literal or at a string that lives as long as the table.
struct EndingRow
{
    Ending ending;
    int code;
    const char* help; // nullptr: an outcome with the code says it
};

// Built once, on the first call. Most codes are read from outcomeRow rather than written here, so
// an ending follows its outcome when that code changes.
const std::vector<EndingRow>& endingTable()
{
    // These two strings are static and declared before the table because its rows keep their
    // c_str() pointers; as plain locals they would leave the rows dangling after the first call.
    static const std::string noMidiService = "no MIDI service (" + systemwords::noMidiService() + ")";
    static const std::string interrupted = "interrupted by " + systemwords::stopRequests()
                                           + ": the update was stopped and the ports closed";
    static const std::vector<EndingRow> table {
        { Ending::badCommandLine, usageError, "bad command line, a port name that is unknown or ambiguous" },
        { Ending::noSinglePedal, usageError, "no single pedal found without --in and --out (nothing was written)" },
        { Ending::placeholderImages, outcomeRow (UpdateOutcome::imageDamaged).exitCode,
          "the images are the project's placeholders and the port is a real one without --placeholder-images "
          "(checked before any port is opened)" },
        { Ending::noMidiService, outcomeRow (UpdateOutcome::inputNotOpened).exitCode, noMidiService.c_str() },
        { Ending::portsNotUsable, outcomeRow (UpdateOutcome::inputNotOpened).exitCode, nullptr },
        { Ending::interrupted, outcomeRow (UpdateOutcome::interrupted).exitCode, interrupted.c_str() },
        { Ending::logNotWritable, logNotWritableCode,
          "the log file given with --log cannot be written (checked before any port is opened)" },
    };
    return table;
}

// What --help says of one outcome: its box when the box is a fixed text, then its words.
std::optional<std::string> helpOf (const OutcomeRow& row)
{
    // No help at all is different from empty help: nullopt adds nothing to the code's meaning,
    // while empty words still let the box text stand alone.
    if (row.exitHelp == nullptr)
        return std::nullopt;
    // A text with "%s" is filled in only at run time, so it is left out and the words stand alone.
    // A fixed text T with words W gives "T": W, and with empty words just "T" in its quotes.
    const std::string text (row.text), words (row.exitHelp);
    const auto box = text.empty() || text.find ("%s") != std::string::npos ? std::string() : "\"" + text + "\"";
    return box + (! box.empty() && ! words.empty() ? ": " : "") + words;
}
} // namespace

// Finds the code by a linear search for the first matching row. A new Ending needs a row in
// endingTable: without one, debug builds assert here and release builds return 64.
int exitCode (Ending ending)
{
    for (const auto& row : endingTable())
        if (row.ending == ending)
            return row.code;
    jassertfalse;
    return usageError;
}

std::vector<ExitCodeRow> exitCodeTable()
{
    // Each code once, ascending; a code several rows give lists what each says, in table order.
    std::map<int, std::vector<std::string>> said;
    // The cast relies on the outcomes being numbered from 0 to outcomeCount - 1 without gaps.
    for (int i = 0; i < outcomeCount; ++i)
    {
        const auto& row = outcomeRow (static_cast<UpdateOutcome> (i));
        // Indexing the map creates the entry even if no help follows, so a code without words is
        // still listed, with an empty meaning.
        auto& words = said[row.exitCode];
        if (const auto help = helpOf (row))
            words.push_back (*help);
    }
    // Runs after the outcomes, so where an ending shares an outcome's code its words come second,
    // joined by ", or ".
    for (const auto& row : endingTable())
    {
        auto& words = said[row.code];
        if (row.help != nullptr)
            words.push_back (row.help);
    }

    std::vector<ExitCodeRow> table;
    for (const auto& [code, words] : said)
    {
        std::string meaning;
        for (const auto& w : words)
            meaning += (meaning.empty() ? "" : ", or ") + w;
        table.push_back ({ code, meaning });
    }
    return table;
}

namespace
{
// Searched by both the check and the action of --progress. The refusal text there and the help in
// usage() name the modes by hand, so a new row has to be added to those too.
constexpr struct
{
    const char* name;
    Options::Progress progress;
} progressModes[] = { { "auto", Options::Progress::automatic },
                      { "line", Options::Progress::line },
                      { "plain", Options::Progress::plain } };

// A port as --in and --out take it: an exact name, a number from 1 or a part of a name, told
// apart only once the ports are known (choosePort); here it must merely be there.
OptionParser::Check portSelector (const std::string& option)
{
    // The option's name is captured by value, since the returned check outlives this call. An
    // empty string means the value is accepted; any other string is the refusal.
    return [option] (const std::string& value) {
        return OptionParser::leftOut (value) ? option + " needs a port name or number" : std::string();
    };
}
} // namespace

// Registers the options with callbacks that write into the locals below, runs the parser once,
// then checks the combinations that no single option can judge. Either options is set and error is
// empty, or the other way round. Order matters: the parser's own error wins, then foreign words,
// then --no-log with --log, and only then is the action chosen.
Parsed parse (const std::vector<std::string>& args)
{
    Options options;
    bool listOnly = false, help = false, version = false;
    // Kept apart from the values so that a repeated option is noticed whatever value it was first
    // given.
    bool haveIn = false, haveOut = false, haveLog = false;
    // The words that are no option of ours before --simulated: they cannot be the pedal's.
    size_t othersBeforeSimulated = 0;

    OptionParser parser;
    parser.addSwitch ("--help,-h", [&] { help = true; });
    parser.addSwitch ("--version", [&] { version = true; });
    parser.addSwitch ("--list", [&] { listOnly = true; });
    parser.addSwitch ("--probe", [&] { options.probe = true; });
    parser.addSwitch ("--placeholder-images", [&] { options.placeholderImages = true; });
    // Notes how many foreign words had been seen when the switch was reached. Only the first
    // --simulated counts: a repeated one would otherwise take the pedal's own options in between
    // for words that came too early.
    parser.addSwitch ("--simulated", [&] {
        if (! options.simulated)
            othersBeforeSimulated = parser.otherWordCount();
        options.simulated = true;
    });

    // Makes the action for --in or --out. It holds references to the flag and the selector, which
    // is sound because both are locals of parse and outlive the parser.parse call.
    const auto port = [] (const std::string& option, bool& given, juce::String& selector) {
        return [option, &given, &selector] (const std::string& value) {
            if (given)
                return option + " is given twice";
            given = true;
            selector = juce::String (value);
            return std::string();
        };
    };
    parser.addValue ("--in", portSelector ("--in"), port ("--in", haveIn, options.input));
    parser.addValue ("--out", portSelector ("--out"), port ("--out", haveOut, options.output));

    parser.addValue (
        "--log",
        [] (const std::string& value) { return OptionParser::leftOut (value) ? "--log needs a file name" : std::string(); },
        [&] (const std::string& value) {
            // Catches --no-log followed by --log. The opposite order passes here, because noLog is
            // not yet set, and is refused after parsing.
            if (haveLog || options.noLog)
                return std::string ("--log is given twice, or with --no-log");
            haveLog = true;
            options.logFile = juce::String (value);
            return std::string();
        });
    parser.addSwitch ("--no-log", [&] { options.noLog = true; });

    // Returns the matching row, or the end of the table for an unknown name. Names must match
    // exactly, so "Line" is refused.
    const auto progressMode = [] (const std::string& value) {
        return std::find_if (std::begin (progressModes), std::end (progressModes),
                             [&] (const auto& mode) { return value == mode.name; });
    };
    parser.addValue (
        "--progress",
        [progressMode] (const std::string& value) {
            return progressMode (value) == std::end (progressModes) ? "--progress takes auto, line or plain" : std::string();
        },
        [&] (const std::string& value) {
            // Dereferences without a test, so it depends on the check above having refused unknown
            // names first.
            options.progress = progressMode (value)->progress;
            return std::string();
        });

    auto error = parser.parse (args);
    const auto others = parser.otherWords();
    // Without --simulated any foreign word is an error; with it, only if at least one came before
    // the switch. The first foreign word is the one named, cut at '=' when it is a pedal option:
    // "--silent=packet:5:7" is reported as "--silent".
    if (error.empty() && ! others.empty() && (! options.simulated || othersBeforeSimulated > 0))
        error = pedaloptions::isPedalOption (others.front())
                  ? others.front().substr (0, others.front().find ('=')) + " is the simulated pedal's: it goes after --simulated"
                  : OptionParser::refusalOfOtherWord (others.front());
    // The --no-log switch has no way to refuse, so --log followed by --no-log is caught here.
    if (error.empty() && options.noLog && haveLog)
        error = "--no-log is given with --log";
    if (! error.empty())
        return { std::nullopt, juce::String (error) };

    // The simulated pedal's own options (and their values) follow --simulated.
    if (options.simulated)
        options.pedalOptions = others;

    // The first match wins: help, then version, then list. "--help --list --in 1" therefore shows
    // the help instead of refusing --in, and --probe without --list is refused only when neither
    // help nor version was asked for. Errors found above still come first, even with --help.
    if (help)
        options.action = Options::Action::help;
    else if (version)
        options.action = Options::Action::version;
    else if (listOnly)
    {
        if (haveIn || haveOut)
            return { std::nullopt, "--list takes no --in or --out" };
        options.action = Options::Action::list;
    }
    else if (options.probe)
        return { std::nullopt, "--probe goes with --list (an update without --in or --out probes by itself)" };
    // Without --in or --out the update looks for the pedal itself (probeForPedal).
    return { options, {} };
}

// Joins a fixed text, already broken into lines by hand, with paragraphs that depend on the system
// and are wrapped here, and ends with the table from exitCodeTable. Options described in the fixed
// part are not derived from parse, so a change there must be repeated here.
std::string usage()
{
    std::string text = R"(Usage: tarq-update [--in PORT] [--out PORT] [--log FILE | --no-log]
                   [--progress auto|line|plain] [--placeholder-images]
       tarq-update --simulated [--in PORT] [--out PORT]
                   [simulated pedal options]
       tarq-update --list [--probe] | --help | --version

Rewrites the firmware of the Tarq R3ux pedal over MIDI with the images this
program ships: the update the window "TARQ Effector System Updater" runs,
without a window.

  --list            print the MIDI inputs and outputs, numbered as --in and
                    --out take them
  --probe           with --list: send the identity request on each output,
                    listen on every input (at most half a second per output)
                    and mark the ports a pedal answers on, with the model code
                    and version it reports. The identity request only asks
                    the pedal what it is: it changes nothing in the pedal.
                    An output it cannot ask is listed with the system's
                    reason; with no pedal found then, it exits with 21.
  --in PORT         the MIDI input the pedal answers on: its exact name, its
                    number in --list, or a part of one name (any case)
  --out PORT        the MIDI output the pedal listens on, chosen the same way
                    Without --in or --out the ports are probed as --list
                    --probe does: with exactly one pedal found it is updated,
                    else nothing is written (exit 64).
  --placeholder-images
                    write the images even though this build ships the
                    project's placeholders (not firmware: a real pedal would
                    be left unusable); without it such a build only updates
                    the simulated pedal. A build with a firmware set ignores
                    it.
  --simulated       update a simulated pedal inside this program (no MIDI
                    service, no display); the options after it that are not
                    this program's go to the simulated pedal, e.g.
                    --normal-mode, --silent packet:5:7, --status erase:2:255,
                    --flash-dump FILE (tarq-pedal-sim --help lists them), and
                    these two; given before --simulated or without it, they
                    are refused:
  --byte-link BYTES_PER_S
                    after --simulated: the update reaches the pedal as bytes
                    over a link this fast (3125 is 5-pin MIDI, 50000 about
                    USB-MIDI)
  --bridge-model    after --simulated, with --byte-link: each message goes
                    out in one write, and what does not fit the link's buffer
                    is lost, as by a send that does not wait for the device
                    The simulated pedal's --link-speed is refused here: the
                    ports inside this program deliver at once, so every
                    packet would time out; use --byte-link.
  --log FILE        write the update's log to FILE instead of the log folder;
                    a FILE that cannot be written is refused before any port
                    is opened (exit 73)
  --no-log          write no log
  --progress MODE   line: one line redrawn in place, cut to the terminal's
                    width; plain: a line as each step begins, at each tenth
                    of the whole and as each region's writing ends, no
                    control characters; auto (default): line on a terminal,
                    plain otherwise
  --help, -h        show this text
  --version         show the version

Every box the window would show is printed as one line: "ERROR: <text>" on
standard error, "Firmware update completed!" on standard output. After a
failure, the lines that follow it say which request failed, what state the
pedal is left in and what to do next. A wait of more than two seconds says
what it waits for; a code packet sent again says so.

)";
    text += helptext::wrapped (systemwords::stopRequests() + " stops the update as closing the window does. Once "
                               "the erasing has begun (a line says so: keep the pedal connected and switched on), "
                               "the first Ctrl-C only says what stopping would leave and the update goes on; a "
                               "second within 5 seconds stops it.");
    text += "\n";
    text += helptext::hold (false) + "\n";
    text += helptext::wrapped ("A log of every update goes to " + systemwords::logFolder() + ", one file per run; "
                               + helptext::logsKept() + " are kept. A folder that cannot be written is said at the "
                               "start; the update runs all the same.");
    text += "\nExit codes:\n";
    // Wrapped at word boundaries to 80 columns, continued under the meaning.
    constexpr std::size_t width = 80;
    // Meanings start after 7 columns: the code padded to 5, one space, and the space put before
    // each word. A continued line starts with only 6 spaces, because that last space comes with
    // its first word.
    const std::string indent (7, ' ');
    for (const auto& row : exitCodeTable())
    {
        std::string line = juce::String (row.code).paddedLeft (' ', 5).toStdString() + " ";
        std::size_t start = 0;
        while (start < row.meaning.size())
        {
            auto end = row.meaning.find (' ', start);
            if (end == std::string::npos)
                end = row.meaning.size();
            const auto word = row.meaning.substr (start, end - start);
            // The first test is true only once the line holds a word. A word too long for the
            // width is thus put on a line of its own and runs over, instead of leaving an empty
            // line before it.
            if (line.size() > indent.size() && line.size() + 1 + word.size() > width)
            {
                text += line + "\n";
                line = indent.substr (1);
            }
            line += " " + word;
            // Skips the space just found. At the last word end is the size of the meaning, so
            // start passes it and the loop ends.
            start = end + 1;
        }
        text += line + "\n";
    }
    return text;
}

// Tries, in order: a name that matches exactly once, a number, several equal names, a part of a
// name. Returns a zero-based index, or nullopt with error filled in; error is left untouched on
// success.
std::optional<int> choosePort (const juce::StringArray& names, const juce::String& selector,
                               const juce::String& what, juce::String& error)
{
    // Two pedals of one model list the same name: only the number tells them apart.
    if (const int exact = names.indexOf (selector); exact >= 0 && names.indexOf (selector, false, exact + 1) < 0)
        return exact;

    // Digits alone are a number, never a part of a name: "1" would be part of too many.
    const bool number = selector.containsOnly ("0123456789");
    if (number)
    {
        // More than 6 digits count as 0, which keeps the conversion within an int and falls out of
        // range below. With 3 ports, "3" gives index 2, while "0" and "4" give the error.
        const int n = selector.length() <= 6 ? selector.getIntValue() : 0;
        if (n >= 1 && n <= names.size())
            return n - 1;
    }

    // Can hold several exact matches only, since a single one has already returned. They shut out
    // partial matches: with "R3", "R3" and "R3 B", the selector "R3" is ambiguous between the
    // first two alone.
    juce::Array<int> matches;
    for (int i = 0; i < names.size() && ! number; ++i)
        if (names[i] == selector)
            matches.add (i);
    const bool exactNames = ! matches.isEmpty();
    for (int i = 0; i < names.size() && ! number && ! exactNames; ++i)
        if (names[i].containsIgnoreCase (selector))
            matches.add (i);
    if (matches.size() == 1)
        return matches[0];

    // An ambiguous selector lists only the ports it matched; an unknown one lists them all. The
    // numbers shown can be given back as the selector.
    juce::String candidates;
    const bool ambiguous = matches.size() > 1;
    for (int i = 0; i < names.size(); ++i)
        if (! ambiguous || matches.contains (i))
            candidates << "\n  " << juce::String (i + 1) << ": " << outsidetext::escaped (names[i]);
    if (names.isEmpty())
        candidates = " (there are none)";

    error = (ambiguous ? "the " + what + " '" + outsidetext::escaped (selector) + "' is ambiguous; it matches:"
                       : "no " + what + " '" + outsidetext::escaped (selector) + "'; the " + what + "s are:")
            + candidates;
    return std::nullopt;
}

// Names are escaped before printing because they come from outside the program.
juce::String portListing (const juce::StringArray& inputs, const juce::StringArray& outputs)
{
    juce::String text;
    auto section = [&text] (const char* title, const juce::StringArray& names) {
        text << title << ":\n";
        if (names.isEmpty())
            text << "  (none)\n";
        for (int i = 0; i < names.size(); ++i)
            text << "  " << juce::String (i + 1) << ": " << outsidetext::escaped (names[i]) << "\n";
    };
    section ("MIDI inputs", inputs);
    section ("MIDI outputs", outputs);
    return text;
}
// Narrows the answers to the given ports, then prefers a pedal over other devices. One pedal
// beside two other devices is chosen; two pedals, or no pedal and two devices, give nullopt.
std::optional<PedalProbe::Answer> onePedal (const std::vector<PedalProbe::Answer>& answers,
                                            std::optional<int> input, std::optional<int> output)
{
    std::optional<PedalProbe::Answer> pedal, device;
    int pedals = 0, devices = 0;
    for (const auto& a : answers)
    {
        // A side that was not given filters nothing, so with only an input set, answers on that
        // input count whatever their output.
        if ((input && a.input != *input) || (output && a.output != *output))
            continue;
        ++devices;
        // Overwritten by each match, so device and pedal mean something only when their count is
        // exactly 1, as tested below.
        device = a;
        if (a.pedal)
        {
            ++pedals;
            pedal = a;
        }
    }
    if (pedals == 1)
        return pedal;
    // The only device there is: the one the update talks to, and whose refusal names it.
    if (pedals == 0 && devices == 1)
        return device;
    return std::nullopt;
}

// Ports are numbered from 1 as in portListing, and the model code has at least two hex digits: 5
// is shown as 0x05.
juce::String describeAnswer (const PedalProbe::Answer& a)
{
    return "input " + juce::String (a.input + 1) + " \"" + outsidetext::escaped (a.inputName) + "\", output "
           + juce::String (a.output + 1) + " \"" + outsidetext::escaped (a.outputName) + "\": model code 0x"
           + juce::String::toHexString (a.modelCode).paddedLeft ('0', 2) + ", version " + outsidetext::escaped (a.version)
           + (a.pedal ? "" : " (not a pedal this update is for)");
}

juce::String probeListing (const std::vector<PedalProbe::Answer>& answers, const std::vector<PedalProbe::Unasked>& unasked)
{
    juce::String text ("Answers to the identity request:\n");
    if (answers.empty())
        text << "  (none)\n";
    for (const auto& a : answers)
        text << "  " << describeAnswer (a) << "\n";
    // The second section appears only when some output could not be asked.
    if (unasked.empty())
        return text;
    text << "Outputs not asked:\n";
    for (const auto& u : unasked)
    {
        // The step tells how far the probe got with this output. A failure of kind none carries no
        // reason to describe, so the send case then stops after its own words and the open case
        // uses a fixed hint.
        text << "  output " << (u.output + 1) << " \"" << outsidetext::escaped (u.outputName) << "\": ";
        if (u.step == PedalProbe::Unasked::Step::hear)
            text << "no input could be opened to hear an answer";
        else if (u.step == PedalProbe::Unasked::Step::send)
            text << "the request could not leave"
                 << (u.why.kind == PortFailure::Kind::none ? juce::String() : ": " + describePortFailure (u.why));
        else
            text << "could not be opened: "
                 << (u.why.kind == PortFailure::Kind::none ? juce::String ("no reason given (is it still listed?)")
                                                           : describePortFailure (u.why));
        text << "\n";
    }
    return text;
}

// Silence alone is no failure: if every output was asked, the code is 0 even with no answers. An
// unasked output matters only while no pedal was found, and an answer from another kind of device
// does not count as one.
int probeExitCode (const std::vector<PedalProbe::Answer>& answers, const std::vector<PedalProbe::Unasked>& unasked)
{
    const bool pedal = std::any_of (answers.begin(), answers.end(), [] (const auto& a) { return a.pedal; });
    return unasked.empty() || pedal ? 0 : outcomeRow (UpdateOutcome::outputNotOpened).exitCode;
}
} // namespace cli
