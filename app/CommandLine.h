#pragma once

#include "app/PedalProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>
#include <vector>

// tarq-update's command line: what it asks for, its exit codes, and the choice of a port by
// name or number. Plain functions, so that they are tested as tables.
namespace cli
{
// How tarq-update ends when no outcome of the update says it: before the update starts, or
// without one. Their codes are those of the outcomes they resemble, or 64, or their own.
enum class Ending
{
    badCommandLine,    // also a port name that is unknown or ambiguous
    noSinglePedal,     // without --in and --out, none or several answered
    placeholderImages, // the project's placeholders offered to a real pedal
    noMidiService,
    portsNotUsable,    // the ports chosen were gone, or the update did not start
    interrupted,       // before the update started
    logNotWritable,    // --log FILE cannot be made (checked before any port is opened)
};

int exitCode (Ending ending);

struct ExitCodeRow
{
    int code;
    std::string meaning;
};

// Every code tarq-update gives, ascending, with what --help says of it: the outcomes' and the
// endings' above, made from their tables.
std::vector<ExitCodeRow> exitCodeTable();

struct Options
{
    enum class Action { update, list, help, version };
    Action action = Action::update;
    juce::String input, output;      // as given: a name, part of one, or a number from 1
    bool simulated = false;
    bool probe = false;              // --list --probe: ask each output for the pedal's identity
    bool placeholderImages = false;  // the project's placeholder images may go to a real pedal
    std::vector<std::string> pedalOptions; // the simulated pedal's, checked by its own parser
    juce::String logFile;            // --log FILE; empty: the state folder
    bool noLog = false;
    enum class Progress { automatic, line, plain };
    Progress progress = Progress::automatic;
};

struct Parsed
{
    std::optional<Options> options;
    juce::String error; // one line, without the program name, when options is empty
};

// The arguments after the program name.
Parsed parse (const std::vector<std::string>& args);

std::string usage();

// The position of the port a selector names in a list of names: an exact name, a number from
// 1 as --list shows it, or a part of one name (any case). On failure error says why and
// lists the candidates.
std::optional<int> choosePort (const juce::StringArray& names, const juce::String& selector,
                               const juce::String& what, juce::String& error);

// The numbered list --list prints.
juce::String portListing (const juce::StringArray& inputs, const juce::StringArray& outputs);
// What the probe heard, one line per pair of ports that answered; says so when none did. Then
// each output it could not ask, and why.
juce::String probeListing (const std::vector<PedalProbe::Answer>& answers,
                           const std::vector<PedalProbe::Unasked>& unasked = {});

// The exit code of --list --probe: 0, but the code of "Can't open MIDI Out device." when no
// pedal answered and an output could not be asked (the pedal may be behind it).
int probeExitCode (const std::vector<PedalProbe::Answer>& answers, const std::vector<PedalProbe::Unasked>& unasked);

// The one pedal among the answers (on the given input or output, when one is given); when no
// pedal answered and exactly one other device did, that device (the update then says what it
// is); nothing when none answered or several did.
std::optional<PedalProbe::Answer> onePedal (const std::vector<PedalProbe::Answer>& answers,
                                            std::optional<int> input, std::optional<int> output);

// One answer as the update names the ports it chose.
juce::String describeAnswer (const PedalProbe::Answer& answer);
} // namespace cli
