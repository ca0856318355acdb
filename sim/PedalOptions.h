#pragma once

#include "sim/PedalSimulator.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pedalsim
{
// What a simulated pedal's command line asks for.
struct PedalOptions
{
    PedalBehaviour behaviour;
    std::string capturePath;   // --capture: every received SysEx message, as a .syx file
    std::string flashDumpPath; // --flash-dump: the 4 MiB flash at the end
    bool exitAfterUpdate = false;
    bool showHelp = false;
    bool showVersion = false;

    // The updater's output reaches the pedal as bytes over a link of this speed (0: as whole
    // messages in memory). Only for a pedal inside the updater's own process.
    double byteLinkBytesPerSecond = 0.0; // --byte-link
    bool bridgeModel = false;            // --bridge-model: sent in one write, the tail lost, as the old path did
};

// Reads the arguments after the program name. On a mistake returns nothing and says why in
// error, in one line.
std::optional<PedalOptions> parsePedalOptions (const std::vector<std::string>& args, std::string& error);

// The option that asks for this rule, e.g. "--busy packet:5:4500", so that a pedal made in a
// test can be asked for again on a command line.
std::string faultRuleOption (const FaultRule& rule);

// Writes the capture and the flash dump the options ask for, and says of each, in one line on
// report, where it went or that it could not be written. Returns false when one could not.
bool writeRequestedResults (const PedalSimulator& pedal, const PedalOptions& options, std::ostream& report);

// What the program does, the options and their forms, for --help. For the updater's window
// with the pedal inside (tarq-updater-simulated): that it opens the window, the byte-link
// options too, and --exit-after-update as that program takes it (it leaves the window open).
std::string pedalOptionsUsage (const std::string& programName, bool updaterWindow = false);

// What a program taking these options says of a mistake on its command line: the mistake in
// one line, then where to look. Ends with a newline.
std::string optionsRefusal (const std::string& programName, const std::string& error);

// What --version prints: the program's name and the version. Ends with a newline.
std::string versionLine (const std::string& programName);
} // namespace pedalsim
