#include "app/UpdaterApplication.h"
#include "app/WindowStart.h"
#include "ApplicationInfo.h"
#include "platform/OutsideText.h"

#include <iostream>

namespace
{
bool keepLog = true;
juce::JUCEApplicationBase* createApplication() { return new JUCEHelloWorldApplication (keepLog); }
} // namespace

// The updater reads no other command line; --help and --version only say what it is and end.
int main (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);
        if (arg == "--help" || arg == "-h")
        {
            std::cout << "Usage: tarq-updater [--no-log] | --help | --version\n"
                         "Rewrites the firmware of a Tarq pedal over MIDI, from a window on the desktop.\n"
                         "Each run that opens a port or shows a box writes a log to $XDG_STATE_HOME/\n"
                         "tarq-updater/ (else ~/.local/state/tarq-updater/); the newest 20 are kept.\n"
                         "--no-log writes none. To update from a terminal or a script, use tarq-update.\n";
            return 0;
        }
        if (arg == "--no-log")
            keepLog = false;
        else if (arg == "--version")
        {
            std::cout << "tarq-updater " << applicationInfo::version << "\n";
            return 0;
        }
        else
        {
            // A typo of --no-log taken silently would write the log it was meant to keep off.
            const auto word = outsidetext::escaped (juce::String::fromUTF8 (arg.c_str()));
            std::cerr << "tarq-updater: " << (arg.rfind ("-", 0) == 0 ? "unknown option '" : "unexpected argument '")
                      << word << "'\nTry 'tarq-updater --help'.\n";
            return 2;
        }
    }
    return windowstart::runApplication ("tarq-updater", argc, argv, &createApplication);
}
