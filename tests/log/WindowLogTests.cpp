// The programs' wiring writes the update log into the state folder: the MIDI ports through the
// log on their way, and the log following the update's outcomes. A process of its own, because
// it changes the environment.

#include "app/UpdaterWiring.h"
#include "log/UpdateLog.h"
#include "sim/InMemoryMidiPortLayer.h"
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
    const juce::TemporaryFile state;
    ASSERT_EQ (::setenv ("XDG_STATE_HOME", state.getFile().getFullPathName().toRawUTF8(), 1), 0);

    {
        InMemoryMidiPortLayer midi;
        RecordingMessageBoxes boxes;
        UpdateLog log ("tarq-updater", UpdateLog::Destination::stateFolder());
        UpdaterWiring wiring (midi, boxes, log);
        auto services = wiring.services();
        NoCallback callback;
        // No MIDI device of that name here: the attempt and its failure are what is logged.
        EXPECT_EQ (services.midi.openInput (0, "No Such Pedal", &callback), nullptr);
        services.observer.outcomeReported (UpdateOutcome::inputNotOpened, outcomeText (UpdateOutcome::inputNotOpened));
    }

    const auto logs = state.getFile().getChildFile ("tarq-updater").findChildFiles (juce::File::findFiles, false, "*_tarq-updater.log");
    ASSERT_EQ (logs.size(), 1);
    const auto text = logs[0].loadFileAsString();
    EXPECT_TRUE (text.startsWith ("tarq-updater update log, started ")) << text;
    EXPECT_TRUE (text.contains ("images folder: ")) << text;
    EXPECT_TRUE (text.contains ("input port 1 \"No Such Pedal\" could not be opened")) << text;
    EXPECT_TRUE (text.contains ("text=\"Can't open MIDI In device.\"")) << text;
    EXPECT_TRUE (text.trimEnd().endsWith ("ended: the MIDI input could not be opened; nothing was sent")) << text;
    EXPECT_TRUE (text.contains (UpdateLog::imageSetLine())) << text;
    EXPECT_TRUE (text.contains ("program: ") && text.contains (" version ")) << text;
    state.getFile().deleteRecursively();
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
            UpdateLog log ("tarq-updater", UpdateLog::Destination::file (file.getFile()));
            UpdaterWiring wiring (midi, boxes, log);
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
} // namespace
