// The window's services write the update log into the state folder: the same decorators as
// tarq-update, wired by UpdaterServices::forApplication. A process of its own, because those
// services live for the whole process.

#include "platform/MidiPortLayer.h"
#include "platform/UpdaterServices.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct NoCallback final : public juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
};

TEST (WindowLog, an_attempt_to_open_a_port_starts_a_log_in_the_state_folder)
{
    const juce::TemporaryFile state;
    ASSERT_EQ (::setenv ("XDG_STATE_HOME", state.getFile().getFullPathName().toRawUTF8(), 1), 0);

    NoCallback callback;
    auto services = UpdaterServices::forApplication();
    // No MIDI device of that name here: the attempt and its failure are what is logged.
    EXPECT_EQ (services.midi.openInput (0, "No Such Pedal", &callback), nullptr);

    const auto logs = state.getFile().getChildFile ("tarq-updater").findChildFiles (juce::File::findFiles, false, "*_tarq-updater.log");
    ASSERT_EQ (logs.size(), 1);
    const auto text = logs[0].loadFileAsString();
    EXPECT_TRUE (text.startsWith ("tarq-updater update log, started ")) << text;
    EXPECT_TRUE (text.contains ("images folder: ")) << text;
    EXPECT_TRUE (text.contains ("input port 1 \"No Such Pedal\" could not be opened")) << text;
    state.getFile().deleteRecursively();
}
} // namespace
