// tarq-update: the window's update from a terminal, a script or a remote shell. The panel, the
// engine and the images are the window's own; only the host around them differs.

#include "app/CommandLine.h"
#include "app/CommandLineHost.h"
#include "app/PedalProbe.h"
#include "ApplicationInfo.h"
#include "images/ExpectedDigests.h"
#include "engine/NextStep.h"
#include "log/UpdateLog.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "platform/Console.h"
#include "platform/JuceMidiPortLayer.h"
#include "platform/OutsideText.h"
#include "platform/ProcessEnd.h"
#include "platform/RunningMark.h"
#include "platform/StopRequests.h"
#include "platform/TimerResolution.h"
#include "sim/PedalOptions.h"
#include "sim/PluggedInPedal.h"
#include "sim/SimulatedPedalDevice.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
// Counted on Ctrl-C or a request to end: the message thread weighs them (once the pedal is being
// written one Ctrl-C is not enough) and winds the update down as the window's close button does.
// Two Ctrl-C it has not looked at end the program on the next: it may be stuck.
stoprequests::Counted stopRequests;

void installSignalHandlers()
{
    stoprequests::install (stopRequests);
    // A reader that went away must not end the update half way; the writes just fail.
    console::letWritesToAGoneReaderFail();
}

int commandLineError (const juce::String& error)
{
    console::write (stderr, ("tarq-update: " + error + "\nTry 'tarq-update --help'.\n").toStdString());
    return cli::exitCode (cli::Ending::badCommandLine);
}

// Checked before any port is opened: placeholders written into a real pedal leave it unusable.
int refusePlaceholderImages()
{
    std::fputs ("tarq-update: this build ships the project's placeholder images, not firmware: written into a "
                "real pedal they would leave it unusable, so no port is opened.\n"
                "Use --simulated to try the update, or give --placeholder-images if you really mean to write "
                "them (to a pedal you can recover).\n",
                stderr);
    return cli::exitCode (cli::Ending::placeholderImages);
}

// The ports the update uses when --in or --out is left out: the one pedal that answers the
// identity request (among the ports the given selector allows). None or several: nothing is
// written, and what answered is listed.
struct ChosenPorts
{
    int in = -1, out = -1;
};

std::optional<ChosenPorts> probeForPedal (MidiPortLayer& midi, const juce::StringArray& inputs,
                                         const juce::StringArray& outputs, std::optional<int> givenIn,
                                         std::optional<int> givenOut)
{
    std::fputs ("tarq-update: looking for the pedal: sending the identity request on each output...\n", stdout);
    std::fflush (stdout);
    PedalProbe probe (midi, {}, &stopRequests.any);
    const auto answers = probe.run (inputs, outputs);
    if (stopRequests.any.load())
        return std::nullopt;
    if (const auto pedal = cli::onePedal (answers, givenIn, givenOut))
    {
        if (pedal->pedal)
            console::write (stdout, ("tarq-update: found the pedal: " + cli::describeAnswer (*pedal) + "\n").toStdString());
        else
            console::write (stdout, ("tarq-update: no pedal answered; the only device that did: "
                                     + cli::describeAnswer (*pedal) + "\n").toStdString());
        return ChosenPorts { pedal->input, pedal->output };
    }
    const bool any = std::any_of (answers.begin(), answers.end(), [] (const auto& a) { return a.pedal; });
    juce::String why = any ? "more than one pedal answered the identity request" : "no pedal answered the identity request";
    // A device that did answer is named: "no answer" would contradict the listing below.
    const auto others = std::count_if (answers.begin(), answers.end(), [] (const auto& a) { return ! a.pedal; });
    if (const auto other = std::find_if (answers.begin(), answers.end(), [] (const auto& a) { return ! a.pedal; });
        ! any && others == 1)
        why << ": a device answered with model code 0x" << juce::String::toHexString (other->modelCode).paddedLeft ('0', 2)
            << ", not a pedal this update is for";
    else if (! any && others > 1)
        why << ": " << juce::String (static_cast<int> (others)) << " devices answered, none of them a pedal this update is for";
    console::write (stderr, ("tarq-update: " + why + "; nothing was written. Choose the ports with --in and --out.\n"
                             + cli::probeListing (answers, probe.unasked()) + cli::portListing (inputs, outputs))
                                .toStdString());
    return std::nullopt;
}

void sayLogFailure (const juce::String& why, const char* consequence)
{
    console::write (stderr, ("tarq-update: the log could not be written: " + outsidetext::escaped (why) + consequence + "\n")
                                .toStdString());
}

// Once, at the end: where the log is, or that it was lost on the way (a failure at the start has
// been said then).
void reportLog (const UpdateLog& log, const cli::Options& options, bool failedAtStart, int code)
{
    if (options.noLog || failedAtStart)
        return;
    if (const auto why = log.failure())
    {
        sayLogFailure (*why, "");
        return;
    }
    const auto f = log.file();
    if (f == juce::File() || ! f.existsAsFile() || f.getSize() == 0)
        return;
    const auto path = outsidetext::escaped (f.getFullPathName());
    if (code == EXIT_SUCCESS)
        console::write (stderr, ("log: " + path + "\n").toStdString());
    else
        console::write (stderr, ("tarq-update: every request and answer is in the log: " + path + "\n").toStdString());
}
// The log an update writes, where the options say; made now, so that one that cannot be
// written is known before any port is opened.
// state: the update's, which the log reads to its last line.
std::unique_ptr<UpdateLog> makeLog (const cli::Options& options, const UpdateState& state)
{
    return std::make_unique<UpdateLog> (
        "tarq-update",
        options.noLog               ? UpdateLog::Destination::nowhere()
        : options.logFile.isNotEmpty()
            ? UpdateLog::Destination::file (juce::File::getCurrentWorkingDirectory().getChildFile (options.logFile))
            : UpdateLog::Destination::stateFolder(),
        state);
}

juce::String commandLineOf (const std::vector<std::string>& args)
{
    juce::String line ("tarq-update");
    for (const auto& a : args)
        line << " " << (juce::String (a).containsAnyOf (" \"'") ? juce::String (a).quoted() : juce::String (a));
    return line;
}

// No MIDI service: one line, the next step when one helps (a device this user may not open),
// and for an update its log, as every update leaves one.
int refuseWithoutMidiService (const PortFailure& failure, const cli::Options& options, const std::vector<std::string>& args)
{
    const auto why = JuceMidiPortLayer::describeServiceFailure (failure);
    const auto step = serviceNextStep (failure, NextStepReader::terminal);
    console::write (stderr, ("tarq-update: no MIDI service: " + why + "\n").toStdString());
    if (step.next.isNotEmpty())
        console::write (stderr, ("tarq-update: next: " + step.next + "\n").toStdString());
    const int code = cli::exitCode (cli::Ending::noMidiService);
    if (options.action != cli::Options::Action::update || options.noLog)
        return code;
    const UpdateState nothingSent;
    auto log = makeLog (options, nothingSent);
    if (! log->start())
    {
        sayLogFailure (log->failure().value_or (""), "");
        return code;
    }
    log->note ("command line: " + commandLineOf (args));
    log->note ("no MIDI service: " + why);
    if (const auto alsa = JuceMidiPortLayer::lastServiceError(); alsa.isNotEmpty())
        log->note ("MIDI service error: " + alsa);
    if (step.next.isNotEmpty())
        log->note ("next: " + step.next);
    log->finish ("no MIDI service; nothing was sent, exit code " + juce::String (code));
    reportLog (*log, options, false, code);
    return code;
}
} // namespace

int main (int argc, char** argv)
{
    timerresolution::keepWhileHidden(); // this program has no window the system would count as seen
    // Held to the end: an installer run meanwhile waits for this update.
    const RunningMark running;
    const auto args = console::arguments (argc, argv);
    const auto parsed = cli::parse (args);
    if (! parsed.options)
        return commandLineError (parsed.error);
    const auto& options = *parsed.options;

    if (options.action == cli::Options::Action::help)
    {
        console::write (stdout, cli::usage());
        return EXIT_SUCCESS;
    }
    if (options.action == cli::Options::Action::version)
    {
        std::printf ("tarq-update %s\n", applicationInfo::version);
        return EXIT_SUCCESS;
    }

    pedalsim::PedalOptions pedalOptions;
    if (options.simulated)
    {
        std::string error;
        auto pedal = pedalsim::parsePedalOptions (options.pedalOptions, error);
        if (! pedal)
            return commandLineError ("simulated pedal: " + juce::String (error));
        pedalOptions = std::move (*pedal);
        // The in-process ports deliver at once: a pedal that answers only after the request
        // could have crossed a slow link is late for every packet.
        if (pedalOptions.behaviour.linkBytesPerSecond > 0.0)
            return commandLineError ("--link-speed does not apply to the simulated pedal inside tarq-update, whose "
                                     "ports deliver at once (every packet would time out); use --byte-link BYTES_PER_S");
    }

    if (options.action == cli::Options::Action::update && ExpectedDigests::placeholders && ! options.simulated
        && ! options.placeholderImages)
        return refusePlaceholderImages();

    installSignalHandlers();
    console::keepOffTheDisplay();
    const juce::ScopedJuceInitialiser_GUI juce; // this thread becomes the message thread

    JuceMidiPortLayer systemMidi;
    InMemoryMidiPortLayer simulatedMidi;
    std::unique_ptr<SimulatedPedalDevice> device;
    MidiPortLayer* midi = &systemMidi;
    if (options.simulated)
    {
        device = pedalsim::plugInPedal (simulatedMidi, pedalOptions);
        midi = &simulatedMidi;
    }
    else
    {
        // alsa-lib's own lines would bury the one that says what is wrong.
        JuceMidiPortLayer::keepServiceErrorsOffTheTerminal();
        if (const auto noService = JuceMidiPortLayer::serviceFailure(); noService.kind != PortFailure::Kind::none)
            return refuseWithoutMidiService (noService, options, args);
    }

    const auto inputs = midi->getInputDeviceNames();
    const auto outputs = midi->getOutputDeviceNames();
    if (options.action == cli::Options::Action::list)
    {
        console::write (stdout, cli::portListing (inputs, outputs).toStdString());
        if (options.probe)
        {
            std::fflush (stdout);
            PedalProbe probe (*midi, {}, &stopRequests.any);
            const auto answers = probe.run (inputs, outputs);
            console::write (stdout, cli::probeListing (answers, probe.unasked()).toStdString());
            return cli::probeExitCode (answers, probe.unasked());
        }
        return EXIT_SUCCESS;
    }

    juce::String error;
    std::optional<int> in, out;
    if (options.input.isNotEmpty() && ! (in = cli::choosePort (inputs, options.input, "MIDI input", error)))
        return commandLineError (error);
    if (options.output.isNotEmpty() && ! (out = cli::choosePort (outputs, options.output, "MIDI output", error)))
        return commandLineError (error);
    // What the simulated pedal was asked to write (its capture, its flash) is written however
    // the run ends once it has heard something.
    const auto writeSimulatedPedalResults = [&] {
        if (device == nullptr)
            return;
        pedalsim::reportPedalEnd (*device, pedalOptions, std::cerr);
        device.reset();
    };

    UpdateState update;
    const auto madeLog = makeLog (options, update);
    auto& log = *madeLog;
    // Made now, so that a log that cannot be written is known before any port is opened: one
    // asked for by name is refused, the folder's only said.
    bool logFailedAtStart = false;
    if (! options.noLog && ! log.start())
    {
        const auto why = log.failure().value_or ("");
        if (options.logFile.isNotEmpty())
        {
            sayLogFailure (why, "; nothing was opened or sent (give another --log FILE, or --no-log)");
            return cli::exitCode (cli::Ending::logNotWritable);
        }
        sayLogFailure (why, "; the update goes on without a log");
        logFailedAtStart = true;
    }
    log.note ("command line: " + commandLineOf (args));
    if (ExpectedDigests::placeholders && ! options.simulated)
        log.note ("--placeholder-images: the placeholders are written to a real port");
    if (! options.simulated)
        if (const auto alsa = JuceMidiPortLayer::lastServiceError(); alsa.isNotEmpty())
            log.note ("MIDI service error before the update: " + alsa);

    CommandLineHost::Output output;
    output.redrawLine = options.progress == cli::Options::Progress::line
                        || (options.progress == cli::Options::Progress::automatic && console::isTerminal (stdout));

    int code = 0;
    {
        CommandLineHost host (*midi, update, log, output, stopRequests);
        code = host.run ([&] (MidiPortLayer& loggedMidi) -> std::optional<CommandLineHost::Ports> {
            if (! in || ! out)
            {
                const auto found = probeForPedal (loggedMidi, inputs, outputs, in, out);
                if (! found)
                    return std::nullopt;
                in = found->in;
                out = found->out;
            }
            return CommandLineHost::Ports { *in, inputs[*in], *out, outputs[*out] };
        });
    }

    writeSimulatedPedalResults();
    reportLog (log, options, logFailedAtStart, code);
    log.finish();
    // Past a MIDI driver that never gave its thread back, the program still ends.
    return processend::exitCode (code);
}
