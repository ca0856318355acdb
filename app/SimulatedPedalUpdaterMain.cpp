// The updater with a simulated pedal plugged in: the same window, panel, engine and images,
// but its MIDI ports list one more device, "Simulated Pedal", answered in this process. For
// trying the updater without a pedal, and for end-to-end tests. The real updater reads no
// command line; this program takes the simulated pedal's options (--help lists them).

#include "app/HelpText.h"
#include "app/NextStepBoxes.h"
#include "app/UpdaterApplication.h"
#include "app/UpdaterWiring.h"
#include "app/WindowStart.h"
#include "log/UpdateLog.h"
#include "panel/MainComponent.h"
#include "protocol/DeviceFirmData.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "platform/Console.h"
#include "platform/MessageBoxes.h"
#include "platform/TimerResolution.h"
#include "sim/PedalOptions.h"
#include "sim/PluggedInPedal.h"

#include <atomic>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace
{
std::string usage()
{
    return pedalsim::pedalOptionsUsage ("tarq-updater-simulated", true)
           + "\n"
           + helptext::wrapped ("On standard output: a line as each phase of the update begins, for every box and "
                                "question, whether the computer is kept awake while the pedal is written (\"hold:\"), how the update ended (\"end:\", the outcome and the bytes the pedal "
                                "acknowledged) and where the update log went. The log is written as tarq-updater "
                                "writes its own: into "
                                + systemwords::logFolder() + ", " + helptext::logsKept() + " kept.");
}

// Shows every box as the updater does, and says on standard output which box it was, so a
// person or a script following the run can see how it ended.
class ReportingMessageBoxes final : public MessageBoxes
{
public:
    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override
    {
        std::cout << "box: " << (icon == juce::MessageBoxIconType::WarningIcon ? "warning" : "info") << " \""
                  << title << "\" \"" << message << "\"" << std::endl;
        boxes.show (icon, title, message);
    }

    bool ask (const juce::String& title, const juce::String& message, const juce::String& firstButton,
              const juce::String& secondButton) override
    {
        std::cout << "question: \"" << title << "\" \"" << message << "\" [\"" << firstButton << "\" / \""
                  << secondButton << "\"]" << std::endl;
        const bool first = boxes.ask (title, message, firstButton, secondButton);
        std::cout << "answer: \"" << (first ? firstButton : secondButton) << "\"" << std::endl;
        return first;
    }

private:
    AlertWindowMessageBoxes boxes;
};

// Says each phase as it begins, so that whoever follows the run sees the update under way.
class PhaseLines final : public UpdateFollower
{
public:
    // Update thread. One write per line: a box's line may come from the message thread.
    void phaseStarted (UpdatePhase phase, int region) override
    {
        juce::String line ("phase: " + juce::String (phaseName (phase)));
        if (juce::isPositiveAndBelow (region, flashRegionCount))
            line << " " << juce::String (flashMap[region].name).toUpperCase();
        std::cout << (line + "\n") << std::flush;
    }
    void progressed (std::int32_t, std::int32_t) override {}
    void packetSent (std::uint32_t, int) override {}
    void waitBegan (const UpdateWait&) override {}
    void outcomeReported (UpdateOutcome, const juce::String&) override {}
    void imageChecked (const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void outputFailed (const PortFailure&) override {}
};

// "completed; 3149082 of 3149082 bytes acknowledged": how the update ended, in the log's words,
// read once the update thread is gone. imagesTotal: the total the byte counter shows from the
// start, for an update that ended before any packet was acknowledged.
juce::String endLine (const UpdateState& state, std::int32_t imagesTotal)
{
    const auto ending = state.ending();
    const auto reach = state.reach();
    return juce::String (ending ? outcomeRow (*ending).logEnding : "the program closed with no outcome") + "; "
           + juce::String (reach.written) + " of " + juce::String (reach.total > 0 ? reach.total : imagesTotal)
           + " bytes acknowledged";
}

class SimulatedPedalUpdaterApplication final : public JUCEHelloWorldApplication
{
public:
    explicit SimulatedPedalUpdaterApplication (pedalsim::PedalOptions o) : options (std::move (o)) {}

    void initialise (const juce::String& commandLine) override
    {
        device = pedalsim::plugInPedal (midi, options);
        std::cout << "Simulated pedal plugged in as MIDI device \"Simulated Pedal\" (model code 0x"
                  << juce::String::toHexString (options.behaviour.modelCode) << ", "
                  << (options.behaviour.versionUpMode ? "in version-up mode" : "in normal mode") << ")"
                  << std::endl;
        if (options.byteLinkBytesPerSecond > 0.0)
            std::cout << "The updater's output reaches it over a byte link of "
                      << static_cast<long long> (options.byteLinkBytesPerSecond) << " bytes/s"
                      << (options.bridgeModel ? ", each message in one write, its tail lost when the buffer is full"
                                              : "")
                      << std::endl;

        JUCEHelloWorldApplication::initialise (commandLine);
    }

    void shutdown() override
    {
        std::int32_t imagesTotal = 0;
        if (auto* window = getMainWindow())
            if (auto* panel = dynamic_cast<MainComponent*> (window->getContentComponent()))
                imagesTotal = panel->imagesTotal();
        JUCEHelloWorldApplication::shutdown(); // closes the panel's ports, and the update thread is gone
        std::cout << "end: " << endLine (state, imagesTotal) << std::endl;
        wiring.reset();
        if (log != nullptr)
        {
            log->finish();
            if (const auto failure = log->failure())
                std::cout << "log: not written: " << *failure << std::endl;
            else if (log->file() != juce::File())
                std::cout << "log: " << log->file().getFullPathName() << std::endl;
            log.reset();
        }

        if (device == nullptr)
            return;
        pedalsim::reportPedalEnd (*device, options, std::cout);
        device.reset();
    }

protected:
    std::unique_ptr<HelloWorldWindow> createMainWindow() override
    {
        log = std::make_unique<UpdateLog> ("tarq-updater-simulated", UpdateLog::Destination::stateFolder(), state);
        juce::String pedal;
        for (const auto& arg : getCommandLineParameterArray())
            pedal << " " << arg;
        log->note ("simulated pedal:" + (pedal.isEmpty() ? juce::String (" as the pedal answers") : pedal));
        wiring = std::make_unique<UpdaterWiring> (state, midi, nextSteps, *log, std::initializer_list<UpdateFollower*> { &phaseLines },
                                                  [] (const juce::String& line) { std::cout << "hold: " << line << std::endl; });
        return std::make_unique<HelloWorldWindow> (wiring->services(), state);
    }

private:
    pedalsim::PedalOptions options;
    InMemoryMidiPortLayer midi;
    ReportingMessageBoxes boxes;
    UpdateState state;     // outlives the wiring that feeds it, and the log that reads it
    PhaseLines phaseLines; // outlives the wiring that reports to it
    std::unique_ptr<UpdateLog> log;
    NextStepBoxes nextSteps { boxes, state, [this] { return log != nullptr ? log->file() : juce::File(); } };
    std::unique_ptr<UpdaterWiring> wiring;
    std::unique_ptr<SimulatedPedalDevice> device;
};
} // namespace

namespace
{
// The options, read before JUCE starts: --help and a mistake need no display.
std::optional<pedalsim::PedalOptions> startOptions;

juce::JUCEApplicationBase* createApplication()
{
    return new SimulatedPedalUpdaterApplication (std::move (*startOptions));
}
} // namespace

int main (int argc, char* argv[])
{
    timerresolution::keepWhileHidden();
    const auto args = console::arguments (argc, argv);
    std::string error;
    startOptions = pedalsim::parsePedalOptions (args, error);
    if (! startOptions)
    {
        std::cerr << pedalsim::optionsRefusal ("tarq-updater-simulated", error);
        return 2;
    }
    if (startOptions->showHelp)
    {
        std::cout << usage();
        return 0;
    }
    if (startOptions->showVersion)
    {
        std::cout << pedalsim::versionLine ("tarq-updater-simulated");
        return 0;
    }
    return windowstart::runApplication ("tarq-updater-simulated", argc, argv, &createApplication);
}
