#pragma once

#include "sim/PedalSimulator.h"

#include <optional>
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
};

// Reads the arguments after the program name. On a mistake returns nothing and says why in
// error, in one line.
std::optional<PedalOptions> parsePedalOptions (const std::vector<std::string>& args, std::string& error);

// The options and their forms, for --help and after an error.
std::string pedalOptionsUsage (const std::string& programName);
} // namespace pedalsim
