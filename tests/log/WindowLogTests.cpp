// The programs' wiring writes the update log into the state folder: the MIDI ports through the
// log on their way, and the log following the update's outcomes. A process of its own, because
// it changes the environment.

#include "app/NextStepBoxes.h"
#include "app/UpdaterWiring.h"
#include "log/UpdateLog.h"
#include "panel/MainComponent.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "sim/PedalOptions.h"
#include "sim/SimulatedPedalDevice.h"
#include "tests/support/MainComponentProbe.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct NoCallback final : public juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
};

TEST (WindowLog, the_wiring_logs_port_attempts_and_outcomes_in_the_state_folder)
{
    const juce::TemporaryFile stateHome;
    ASSERT_EQ (::setenv ("XDG_STATE_HOME", stateHome.getFile().getFullPathName().toRawUTF8(), 1), 0);

    {
        InMemoryMidiPortLayer midi;
        RecordingMessageBoxes boxes;
        UpdateState update;
        UpdateLog log ("tarq-updater", UpdateLog::Destination::stateFolder(), update);
        UpdaterWiring wiring (update, midi, boxes, log);
        auto services = wiring.services();
        NoCallback callback;
        // No MIDI device of that name here: the attempt and its failure are what is logged.
        EXPECT_EQ (services.midi.openInput (0, "No Such Pedal", &callback), nullptr);
        services.observer.outcomeReported (UpdateOutcome::inputNotOpened, outcomeText (UpdateOutcome::inputNotOpened));
    }

    const auto logs = stateHome.getFile().getChildFile ("tarq-updater").findChildFiles (juce::File::findFiles, false, "*_tarq-updater.log");
    ASSERT_EQ (logs.size(), 1);
    const auto text = logs[0].loadFileAsString();
    EXPECT_TRUE (text.startsWith ("tarq-updater update log, started ")) << text;
    EXPECT_TRUE (text.contains ("images folder: ")) << text;
    EXPECT_TRUE (text.contains ("input port 1 \"No Such Pedal\" could not be opened")) << text;
    EXPECT_TRUE (text.contains ("text=\"Can't open MIDI In device.\"")) << text;
    EXPECT_TRUE (text.trimEnd().endsWith ("ended: the MIDI input could not be opened; nothing was sent")) << text;
    EXPECT_TRUE (text.contains (UpdateLog::imageSetLine())) << text;
    EXPECT_TRUE (text.contains ("program: ") && text.contains (" version ")) << text;
    stateHome.getFile().deleteRecursively();
}

// The window's question on closing mid-update, and the button that answered it, either way.
TEST (WindowLog, the_close_question_and_its_answer_are_logged)
{
    for (const bool close : { true, false })
    {
        const juce::TemporaryFile file;
        {
            InMemoryMidiPortLayer midi;
            RecordingMessageBoxes boxes;
            boxes.setAnswer (close);
            UpdateState update;
            UpdateLog log ("tarq-updater", UpdateLog::Destination::file (file.getFile()), update);
            UpdaterWiring wiring (update, midi, boxes, log);
            EXPECT_EQ (wiring.services().boxes.ask ("Update in progress", "An update is running.\nClose?", "Close anyway",
                                                    "Keep updating"),
                       close);
            ASSERT_EQ (boxes.questions().size(), 1u);
        }
        const auto text = file.getFile().loadFileAsString();
        EXPECT_TRUE (text.contains ("question title=\"Update in progress\" text=\"An update is running.\\nClose?\"")) << text;
        EXPECT_TRUE (text.contains (juce::String ("answer title=\"Update in progress\" button=\"")
                                    + (close ? "Close anyway" : "Keep updating") + "\""))
            << text;
    }
}
// The window's run as the window program wires it (the log, the next-step boxes following it),
// its polls counted and its pedal simulated; the panel destroyed at the end, as the window is.
struct WindowRun
{
    WindowRun()
    {
        const auto wired = wiring.services();
        services = std::make_unique<UpdaterServices> (UpdaterServices { wired.midi, wired.boxes, poll, resources, wired.observer });
    }

    void connect (const std::vector<std::string>& pedalOptions)
    {
        std::string error;
        auto options = pedalsim::parsePedalOptions (pedalOptions, error);
        ASSERT_TRUE (options) << error;
        device = std::make_unique<SimulatedPedalDevice> (midi, options->behaviour, SimulatedPedalDevice::Delivery::synchronous);
        panel = std::make_unique<MainComponent> (*services);
        probe = std::make_unique<MainComponentProbe> (*panel);
    }

    juce::StringArray logLines()
    {
        log.finish();
        return juce::StringArray::fromLines (file.getFile().loadFileAsString().trimEnd());
    }

    const juce::TemporaryFile file;
    InMemoryMidiPortLayer midi;
    RecordingMessageBoxes recorded;
    CountingPollSleeper poll;
    ApplicationResourceFiles resources;
    UpdateState state;
    UpdateLog log { "tarq-updater", UpdateLog::Destination::file (file.getFile()), state };
    NextStepBoxes boxes { recorded, state, [this] { return file.getFile(); } };
    UpdaterWiring wiring { state, midi, boxes, log };
    std::unique_ptr<UpdaterServices> services;
    std::unique_ptr<SimulatedPedalDevice> device;
    std::unique_ptr<MainComponent> panel;
    std::unique_ptr<MainComponentProbe> probe;
};

struct WindowEnding
{
    std::vector<std::string> pedal;
    UpdateOutcome ending;
    bool closedMidUpdate = false; // "Close anyway" while a wait of the update is held
};

// Each ending of a window's update: the log's last lines say what the window showed and what
// it was left in, with no exit code (the window program's is 0 whatever the ending), and a
// next step for a person who reads it once the window has gone.
TEST (WindowLog, the_last_lines_of_each_ending_agree_with_the_window_and_its_exit_code)
{
    const WindowEnding cases[] = {
        { {}, UpdateOutcome::completed },
        { { "--silent", "identity:*" }, UpdateOutcome::identityTimeOut },
        { { "--model-code", "0x10" }, UpdateOutcome::illegalDevice },
        { { "--normal-mode" }, UpdateOutcome::notInVersionUpMode },
        { { "--status", "erase:2:255" }, UpdateOutcome::transferError },
        { { "--silent", "packet:5:7" }, UpdateOutcome::packetTimeOut },
        { { "--silent", "processed" }, UpdateOutcome::processedTimeOut },
        { { "--silent", "packet:4:1" }, UpdateOutcome::interrupted, true },
    };
    for (const auto& c : cases)
    {
        std::string pedal = c.pedal.empty() ? "a pedal that answers" : "";
        for (const auto& option : c.pedal)
            pedal += (pedal.empty() ? "" : " ") + option;
        SCOPED_TRACE (pedal);
        WindowRun run;
        PollHeldUntilExit held;
        run.connect (c.pedal);
        run.poll.onPoll = [&] {
            // Closed while the fourth packet's first send waits for its answer.
            if (c.closedMidUpdate && run.device->pedal().requestCount (pedalsim::RequestKind::codePacket) >= 4)
                held.poll();
            else
                run.device->advanceClock (1);
        };
        held.updating = run.panel.get();
        run.panel->buttonClicked (&run.probe->executeButton());

        if (c.closedMidUpdate)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return held.waiting.load(); }));
            EXPECT_TRUE (run.services->boxes.ask ("Update in progress", "An update is running.", "Close anyway", "Keep updating"));
            run.panel.reset(); // the window goes, and its panel stops the update
            EXPECT_TRUE (run.recorded.boxes().empty());
        }
        else
        {
            ASSERT_TRUE (dispatchUntil ([&] { return ! run.panel->isThreadRunning() && run.probe->exitButton().isEnabled(); }));
            // The window as the ending left it: only "Exit", and the box the log names.
            EXPECT_FALSE (run.probe->executeButton().isEnabled());
            const auto shown = run.recorded.boxes();
            ASSERT_FALSE (shown.empty());
            EXPECT_EQ (shown[0].message, outcomeText (c.ending));
            run.probe.reset();
            run.panel.reset(); // "Exit"
        }

        const auto lines = run.logLines();
        const auto text = lines.joinIntoString ("\n");
        EXPECT_EQ (lines[lines.size() - 1], "ended: " + juce::String (outcomeRow (c.ending).logEnding)) << text;
        EXPECT_FALSE (text.contains ("exit code")) << text;
        if (outcomeRow (c.ending).icon != OutcomeRow::Icon::none)
        {
            EXPECT_TRUE (text.contains ("text=\"" + outcomeText (c.ending) + "\"")) << text;
        }

        const int next = lines.size() - 2;
        if (c.ending == UpdateOutcome::completed)
        {
            EXPECT_TRUE (lines[next].contains (" summary requests=")) << text;
            continue;
        }
        // The next step, for a window already gone: no "Exit" to press.
        EXPECT_TRUE (lines[next].startsWith ("next: ")) << text;
        EXPECT_FALSE (lines[next].contains ("\"Exit\"")) << lines[next];
        EXPECT_TRUE (lines[next].contains ("start the updater again")) << lines[next];
        EXPECT_TRUE (lines[next - 1].startsWith ("the pedal: ")) << text;
        EXPECT_TRUE (lines[next - 2].startsWith (c.closedMidUpdate ? "stopped at: " : "failed: ")) << text;
        if (c.closedMidUpdate)
        {
            EXPECT_TRUE (text.contains ("answer title=\"Update in progress\" button=\"Close anyway\"")) << text;
            EXPECT_EQ (lines[next - 1], "the pedal: erased but not fully written; it will not work normally until an update completes");
        }
    }
}
} // namespace
