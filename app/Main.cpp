#include "app/HelpText.h"
#include "app/UpdaterApplication.h"
#include "app/WindowStart.h"
#include "ApplicationInfo.h"
#include "platform/Console.h"
#include "platform/OutsideText.h"
#include "platform/ProcessEnd.h"
#include "platform/TimerResolution.h"

namespace
{
bool keepLog = true;
juce::JUCEApplicationBase* createApplication() { return new JUCEHelloWorldApplication (keepLog); }
} // namespace

// The updater reads no other command line; --help and --version only say what it is and end.
// Said where a terminal program's would be, or in a box when it was started from none.
int main (int argc, char* argv[])
{
    timerresolution::keepWhileHidden();
    for (const auto& arg : console::arguments (argc, argv))
    {
        if (arg == "--help" || arg == "-h")
        {
            console::tellFromWindowProgram (stdout, helptext::updaterUsage(), "tarq-updater --help");
            return 0;
        }
        if (arg == "--no-log")
            keepLog = false;
        else if (arg == "--version")
        {
            console::tellFromWindowProgram (stdout, "tarq-updater " + std::string (applicationInfo::version) + "\n",
                                            "tarq-updater --version");
            return 0;
        }
        else
        {
            // A typo of --no-log taken silently would write the log it was meant to keep off.
            const auto word = outsidetext::escaped (juce::String::fromUTF8 (arg.c_str()));
            console::tellFromWindowProgram (stderr,
                                            "tarq-updater: "
                                                + std::string (arg.rfind ("-", 0) == 0 ? "unknown option '"
                                                                                       : "unexpected argument '")
                                                + word.toStdString() + "'\nTry 'tarq-updater --help'.\n",
                                            "tarq-updater");
            return 2;
        }
    }
    // Past a MIDI driver that never gave its thread back, the program still ends.
    return processend::exitCode (windowstart::runApplication ("tarq-updater", argc, argv, &createApplication));
}
