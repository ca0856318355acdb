// tarq-update: the window's update from a terminal, a script or a remote shell. The panel, the
// engine and the images are the window's own; only the host around them differs.

#include "app/CommandLine.h"
#include "app/CommandLineHost.h"
#include "log/UpdateLog.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "platform/JuceMidiPortLayer.h"
#include "sim/PedalOptions.h"
#include "sim/SimulatedPedalDevice.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
// Lock-free, so the handler may set it; it may run on any thread of the process.
std::atomic<bool> stopRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free);

// Only a flag: the message thread looks at it and winds the update down as the window's close
// button does.
extern "C" void requestStop (int number)
{
    stopRequested.store (true);
    // A second Ctrl-C ends the program at once, should the first ever fail to.
    std::signal (number, SIG_DFL);
}

void installSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
    // A reader that went away must not end the update half way; the writes just fail.
    std::signal (SIGPIPE, SIG_IGN);
}

int commandLineError (const juce::String& error)
{
    std::fprintf (stderr, "tarq-update: %s\nTry 'tarq-update --help'.\n", error.toRawUTF8());
    return cli::badCommandLine;
}

} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    const auto parsed = cli::parse (args);
    if (! parsed.options)
        return commandLineError (parsed.error);
    const auto& options = *parsed.options;

    if (options.action == cli::Options::Action::help)
    {
        std::fputs (cli::usage().c_str(), stdout);
        return cli::completed;
    }
    if (options.action == cli::Options::Action::version)
    {
        std::puts ("tarq-update 1.0");
        return cli::completed;
    }

    pedalsim::PedalOptions pedalOptions;
    if (options.simulated)
    {
        std::string error;
        auto pedal = pedalsim::parsePedalOptions (options.pedalOptions, error);
        if (! pedal)
            return commandLineError ("simulated pedal: " + juce::String (error));
        pedalOptions = std::move (*pedal);
    }

    installSignalHandlers();
    const juce::ScopedJuceInitialiser_GUI juce; // this thread becomes the message thread

    JuceMidiPortLayer systemMidi;
    InMemoryMidiPortLayer simulatedMidi;
    std::unique_ptr<SimulatedPedalDevice> device;
    MidiPortLayer* midi = &systemMidi;
    if (options.simulated)
    {
        device = std::make_unique<SimulatedPedalDevice> (simulatedMidi, pedalOptions.behaviour,
                                                         SimulatedPedalDevice::Delivery::ownThread, simulatedPedalName);
        midi = &simulatedMidi;
    }

    const auto inputs = midi->getInputDeviceNames();
    const auto outputs = midi->getOutputDeviceNames();
    if (options.action == cli::Options::Action::list)
    {
        std::fputs (cli::portListing (inputs, outputs).toRawUTF8(), stdout);
        return cli::completed;
    }

    juce::String error;
    const auto in = cli::choosePort (inputs, options.input.isEmpty() ? juce::String (simulatedPedalName) : options.input, "MIDI input", error);
    if (! in)
        return commandLineError (error);
    const auto out = cli::choosePort (outputs, options.output.isEmpty() ? juce::String (simulatedPedalName) : options.output, "MIDI output", error);
    if (! out)
        return commandLineError (error);

    UpdateLog log ("tarq-update", options.noLog ? UpdateLog::Destination::nowhere()
                                  : options.logFile.isNotEmpty()
                                      ? UpdateLog::Destination::file (juce::File::getCurrentWorkingDirectory().getChildFile (options.logFile))
                                      : UpdateLog::Destination::stateFolder());
    juce::String commandLine;
    for (const auto& a : args)
        commandLine << " " << (juce::String (a).containsAnyOf (" \"'") ? juce::String (a).quoted() : juce::String (a));
    log.note ("command line: tarq-update" + commandLine);

    CommandLineHost::Output output;
    output.redrawLine = options.progress == cli::Options::Progress::line
                        || (options.progress == cli::Options::Progress::automatic && ::isatty (STDOUT_FILENO) != 0);

    int code = 0;
    {
        CommandLineHost host (*midi, log, output, stopRequested);
        code = host.run (*in, inputs[*in], *out, outputs[*out]);
    }

    if (device != nullptr)
    {
        pedalsim::writeRequestedResults (device->pedal(), pedalOptions, std::cerr);
        device.reset();
    }

    if (const auto f = log.file(); f != juce::File())
        std::fprintf (stderr, "log: %s\n", f.getFullPathName().toRawUTF8());
    return code;
}
