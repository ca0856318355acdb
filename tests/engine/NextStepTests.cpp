// The next step after each ending, against the simulated pedal: what the terminal, the log and
// the window say happened, what the pedal was left in and what to do; and the window's second
// box, which follows only an ending that touched the flash.

#include "app/NextStepBoxes.h"
#include "engine/NextStep.h"
#include "tests/support/SimulatedPedalRun.h"

#include <gtest/gtest.h>

namespace
{
// The panel on a simulated pedal, the pedal's clock moved 1 ms a poll, its boxes recorded
// behind the window's NextStepBoxes, which read the update's state.
struct PedalRun : SimulatedPedalRun
{
    // The base is initialised before the members below, so its constructor gets references to a
    // state and boxes whose own constructors have not run yet. It may keep those references, but
    // must not call through them before a run starts.
    PedalRun() : SimulatedPedalRun (boxes, state) {}

    // Dereferences the ending without a check, so a test must first know that the update has
    // ended. The table test does so with an ASSERT_EQ on the ending before its first call here.
    NextStep stepFor (NextStepReader reader) const { return nextStep (*state.ending(), state.reach(), reader); }

    RecordingMessageBoxes recorded;
    UpdateState state;
    const juce::File logFile { "/var/log/pedal.log" };
    // Declared last because it takes references to recorded and state, and members are built in
    // declaration order. The lambda reads logFile when it is called, not when the boxes are made.
    NextStepBoxes boxes { recorded, state, [this] { return logFile; } };
};

// One row: how the simulated pedal misbehaves, the ending that must follow, and the words each
// reader must get. The texts are compared whole, so a change of wording in the step table has to
// be made here as well.
struct EndingCase
{
    // Option words for the simulated pedal. "--silent packet:5:7" leaves seven sends of the fifth
    // code packet unanswered; "--status packet:3:7" answers the third packet with status 7. The
    // last number is thus a repeat count in the first and a status in the second.
    std::vector<std::string> pedal;
    UpdateOutcome ending;
    const char* happened; // up to "; N of M bytes written"
    // What pedalStateAfter must make of the reach. It turns on how far the update came, not on the
    // ending: transferError appears below with all three of the states used here.
    PedalState state;
    // A null here or in windowNext skips only the comparison of the whole text. The checks on
    // cable advice, "tarq-update" and "Exit" still run for that row.
    const char* terminalNext;
    const char* windowNext;
};

// Shared by the erase, packet and processed time-outs. Compared with the advice for an untouched
// pedal, it adds that the pedal must stay switched on and that the next run begins again from the
// first erase.
const char* const cableAdviceErased =
    "check the MIDI cable and the ports chosen ('tarq-update --list --probe'), leave the pedal switched on, put the "
    "pedal in version-up mode if it has left it, and run tarq-update again (it erases and writes every region from "
    "the start)";
// The same advice for someone at the window, with buttons in place of the command line. It has no
// full stop at its end because the second box adds its own, or first joins a further clause to it
// with a semicolon.
const char* const cableAdviceErasedWindow =
    "check the MIDI cable and the ports chosen, leave the pedal switched on, put the pedal in version-up mode if it "
    "has left it, and press \"Exit\", start the updater again and press \"Execute\" (it erases and writes every region "
    "from the start)";

// Rows follow the update's course: identity, version-up, erase, code packets, processed notice.
// Status 11 means "not in version-up mode" only as the answer to the version-up request; the last
// row gets the same status for the processed notice and ends as a plain transferError. Packets go
// out in steps of 0x1000 bytes, so the third starts at 0x002000 and the fifth at 0x004000.
const EndingCase endingCases[] = {
    { { "--silent", "identity:*" }, UpdateOutcome::identityTimeOut, "the identity request", PedalState::untouched,
      "check the MIDI cable and the ports chosen ('tarq-update --list --probe'), put the pedal in version-up mode if it "
      "has left it, and run tarq-update again",
      "check the MIDI cable and the ports chosen, put the pedal in version-up mode if it has left it, and press \"Exit\", "
      "start the updater again and press \"Execute\"" },
    { { "--model-code", "0x10" }, UpdateOutcome::illegalDevice,
      "the identity request, answered with model code 0x10: not a pedal this update is for", PedalState::untouched,
      "the device on these ports is not a pedal this update is for (it is for the pedals with model code 0x65 or "
      "0x62); find the pedal's ports with 'tarq-update --list --probe' and run tarq-update again",
      "the device on these ports is not a pedal this update is for (it is for the pedals with model code 0x65 or "
      "0x62); choose the pedal's ports in \"Input Device\" and \"Output Device\" after starting the updater again, and "
      "press \"Execute\"" },
    { { "--normal-mode" }, UpdateOutcome::notInVersionUpMode,
      "the version-up request, answered with status 11: not in version-up mode", PedalState::untouched,
      "put the pedal in version-up mode and run tarq-update again",
      "put the pedal in version-up mode and press \"Exit\", start the updater again and press \"Execute\"" },
    { { "--status", "versionup:1:255" }, UpdateOutcome::transferError,
      "the version-up request, refused by the pedal with status 255", PedalState::untouched,
      "switch the pedal off and on, put it in version-up mode, and run tarq-update again; if the pedal refuses again, "
      "keep the log for the pedal's service",
      "switch the pedal off and on, put it in version-up mode, and press \"Exit\", start the updater again and press "
      "\"Execute\"; if the pedal refuses again, keep the log for the pedal's service" },
    { { "--silent", "versionup" }, UpdateOutcome::versionUpTimeOut, "the version-up request", PedalState::untouched,
      "check the MIDI cable and the ports chosen ('tarq-update --list --probe'), put the pedal in version-up mode if it "
      "has left it, and run tarq-update again", nullptr },
    // The first erase is refused: the pedal may have begun it, so it counts as erased.
    { { "--status", "erase:1:255" }, UpdateOutcome::transferError,
      "the erase request of region MAIN, refused by the pedal with status 255", PedalState::partlyWritten,
      "leave the pedal switched on, put the pedal in version-up mode if it has left it, and run tarq-update again (it "
      "erases and writes every region from the start); if the pedal refuses again, keep the log for the pedal's service",
      "leave the pedal switched on, put the pedal in version-up mode if it has left it, and press \"Exit\", start the "
      "updater again and press \"Execute\" (it erases and writes every region from the start); if the pedal refuses "
      "again, keep the log for the pedal's service" },
    { { "--silent", "erase:2" }, UpdateOutcome::eraseTimeOut, "the erase request of region BOOT", PedalState::partlyWritten,
      cableAdviceErased, cableAdviceErasedWindow },
    { { "--silent", "packet:5:7" }, UpdateOutcome::packetTimeOut,
      "the code packet of region BOOT at flash address 0x004000, sent seven times without an answer",
      PedalState::partlyWritten, cableAdviceErased, cableAdviceErasedWindow },
    { { "--status", "packet:3:7" }, UpdateOutcome::transferError,
      "the code packet of region BOOT at flash address 0x002000, refused by the pedal with status 7",
      PedalState::partlyWritten, nullptr, nullptr },
    { { "--silent", "processed" }, UpdateOutcome::processedTimeOut, "the processed notice",
      PedalState::writtenUnconfirmed, cableAdviceErased, cableAdviceErasedWindow },
    { { "--status", "processed:1:11" }, UpdateOutcome::transferError,
      "the processed notice, refused by the pedal with status 11", PedalState::writtenUnconfirmed, nullptr, nullptr },
};

// Gives the trace text that names a failing case by its pedal options, such as "--silent erase:2".
// Each word is followed by a space and the last one is trimmed off; no words give an empty string.
juce::String joined (const std::vector<std::string>& words)
{
    juce::String s;
    for (auto& w : words)
        s << w << " ";
    return s.trimEnd();
}
} // namespace

TEST (NextStep, each_ending_says_what_happened_what_the_pedal_holds_and_what_to_do)
{
    for (const auto& c : endingCases)
    {
        SCOPED_TRACE (joined (c.pedal));
        // Each case its own pedal and panel, on fresh ports.
        PedalRun run;
        run.runWith (c.pedal);
        // Has to be an ASSERT: without an ending, stepFor would dereference an empty value. A
        // mismatch leaves the whole test, so the rows after it are not run.
        ASSERT_EQ (run.state.ending(), c.ending);
        const auto reach = run.state.reach();
        EXPECT_EQ (pedalStateAfter (reach), c.state);

        const auto terminal = run.stepFor (NextStepReader::terminal);
        // Only a stop by the user sets this flag; a pedal that fails or refuses must not be
        // reported as one.
        EXPECT_FALSE (terminal.stopped);
        // Erased with nothing written: said once, by the pedal's line.
        const bool erasedOnly = c.state == PedalState::partlyWritten && reach.written == 0;
        // Builds the tail of the sentence from the reach. With "packet:5:7" four packets were
        // written, so it ends "; 16384 of N bytes written"; with "erase:2" nothing is added; with
        // a silent identity request it ends "; nothing written yet".
        EXPECT_EQ (terminal.happened, juce::String (c.happened)
                                          + (reach.written > 0 ? "; " + juce::String (reach.written) + " of "
                                                                     + juce::String (reach.total) + " bytes written"
                                             : erasedOnly ? juce::String()
                                                          : juce::String ("; nothing written yet")));
        // Compared as two booleans, so it fails both when the sentence is absent after an erase
        // with nothing written and when it turns up after any other ending.
        EXPECT_EQ (terminal.pedal.startsWith ("erased, and nothing written yet"), erasedOnly) << terminal.pedal;
        if (c.terminalNext != nullptr)
        {
            EXPECT_EQ (terminal.next, c.terminalNext);
        }
        // Cable advice only where no answer came.
        const bool timeOut = outcomeRow (c.ending).exitCode >= 1 && outcomeRow (c.ending).exitCode <= 5;
        // Checked in both directions: exit codes 1 to 5 must bring the cable advice and every
        // other row must lack it. A pedal that answered with a refusal has shown that the cable
        // works.
        EXPECT_EQ (terminal.next.contains ("MIDI cable"), timeOut) << terminal.next;

        const auto window = run.stepFor (NextStepReader::window);
        // The reader may change only what to do next. What happened and what the pedal holds must
        // read the same in the terminal and in the window.
        EXPECT_EQ (window.happened, terminal.happened);
        EXPECT_EQ (window.pedal, terminal.pedal);
        if (c.windowNext != nullptr)
        {
            EXPECT_EQ (window.next, c.windowNext);
        }
        EXPECT_FALSE (window.next.contains ("tarq-update")) << window.next;

        // The window's log is read once the window has gone: no "Exit" to press, the updater
        // to start again, all else as the window said it.
        const auto closed = run.stepFor (NextStepReader::windowClosed);
        EXPECT_EQ (closed.happened, window.happened);
        EXPECT_EQ (closed.pedal, window.pedal);
        EXPECT_FALSE (closed.next.contains ("\"Exit\"")) << closed.next;
        EXPECT_TRUE (closed.next.contains ("start the updater again")) << closed.next;
        EXPECT_FALSE (closed.next.contains ("tarq-update")) << closed.next;
    }
}

// Calls nextStep directly with a reach filled in by hand, without a pedal. The one reach is
// carried from check to check, so the order of the assignments matters: eraseBegun, once set,
// stays set for all the later checks that use it.
TEST (NextStep, the_pedal_state_is_said_in_one_sentence_per_state)
{
    UpdateReach reach;
    reach.phase = UpdatePhase::identity;
    EXPECT_EQ (nextStep (UpdateOutcome::identityTimeOut, reach, NextStepReader::terminal).pedal,
               "nothing was erased yet; it keeps the firmware it has");
    reach.refusedModelCode = 0x10;
    EXPECT_EQ (nextStep (UpdateOutcome::illegalDevice, reach, NextStepReader::terminal).pedal,
               "nothing but the identity request was sent to it; it keeps the firmware it has");
    // Cleared before the erase checks, so that the refusal of the wrong model cannot colour the
    // sentences that follow.
    reach.refusedModelCode.reset();
    reach.phase = UpdatePhase::erase;
    reach.eraseBegun = true;
    const auto erasedOnly = nextStep (UpdateOutcome::eraseTimeOut, reach, NextStepReader::terminal);
    EXPECT_EQ (erasedOnly.pedal, "erased, and nothing written yet; it will not work normally until an update completes");
    // The pedal's sentence already says that nothing was written, so the word must not appear a
    // second time in what happened.
    EXPECT_FALSE (erasedOnly.happened.contains ("written")) << erasedOnly.happened;
    reach.phase = UpdatePhase::codePacket;
    reach.written = 4096;
    EXPECT_EQ (nextStep (UpdateOutcome::packetTimeOut, reach, NextStepReader::terminal).pedal,
               "erased but not fully written; it will not work normally until an update completes");
    // The byte count is still 4096 here, yet the sentence says that every region was written:
    // reaching the processed notice decides it, not the count.
    reach.phase = UpdatePhase::processed;
    EXPECT_EQ (nextStep (UpdateOutcome::processedTimeOut, reach, NextStepReader::terminal).pedal,
               "every region was written, but the pedal did not confirm the end of the update");
    // Nothing sent: the images, or a port that would not open.
    EXPECT_EQ (nextStep (UpdateOutcome::imageDamaged, {}, NextStepReader::terminal).next,
               "the images of this installation are missing or damaged: reinstall tarq-updater");
    // With an empty reach no request was under way, so there is nothing to name and the text stays
    // empty.
    EXPECT_EQ (nextStep (UpdateOutcome::imageDamaged, {}, NextStepReader::terminal).happened, "");
}

TEST (NextStep, a_stop_says_where_it_stopped_and_no_cable_advice)
{
    UpdateReach reach;
    reach.phase = UpdatePhase::erase;
    // The region is an index; 1 is the one named FS in the sentence expected below.
    reach.region = 1;
    reach.eraseBegun = true;
    const auto erased = nextStep (UpdateOutcome::interrupted, reach, NextStepReader::terminal);
    EXPECT_TRUE (erased.stopped);
    // Erased, nothing written: the pedal's line says so, this one only where it stopped.
    EXPECT_EQ (erased.happened, "the erase request of region FS");
    EXPECT_EQ (erased.next, "leave the pedal switched on, put the pedal in version-up mode if it has left it, and run "
                            "tarq-update again (it erases and writes every region from the start)");
    // With the erase taken back and the phase set to version-up, the same ending must no longer
    // ask for a new run: the pedal keeps what it had, so updating again is left to the user.
    reach.eraseBegun = false;
    reach.phase = UpdatePhase::versionUp;
    EXPECT_EQ (nextStep (UpdateOutcome::interrupted, reach, NextStepReader::terminal).next,
               "nothing needs recovering; run tarq-update again when you want to update the pedal");
}

TEST (NextStep, after_time_out_4_a_second_box_gives_the_state_the_next_step_and_the_log)
{
    PedalRun run;
    run.runWith ({ "--silent", "packet:5:7" });
    auto& recorded = run.recorded;
    auto& probe = run.probe;
    const auto shown = recorded.boxes();
    // Stops the test before shown[1] is read from a list that may be shorter.
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[0], errorBox ("Time out error(4)"));
    EXPECT_EQ (shown[1].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (shown[1].title, NextStepBoxes::followUpTitle);
    // Compared whole, to hold the order of the paragraphs: pedal, next step, failure, log. The
    // fifth packet never got its answer, so four packets of 4096 bytes count as written, which
    // gives 16384. The total is asked of the panel, so the test does not depend on the size of the
    // images.
    EXPECT_EQ (shown[1].message,
               "The pedal: erased but not fully written; it will not work normally until an update completes.\n\n"
               "Next: " + juce::String (cableAdviceErasedWindow) + ".\n\n"
               "Failed: the code packet of region BOOT at flash address 0x004000, sent seven times without an answer; "
               "16384 of " + juce::String (probe->totalBytes()) + " bytes written.\n\n"
               "Every request and answer is in the log:\n" + run.logFile.getFullPathName());
    // Then, as after every ending, only "Exit".
    EXPECT_TRUE (probe->exitButton().isEnabled());
    EXPECT_FALSE (probe->executeButton().isEnabled());
}

TEST (NextStep, a_computer_that_slept_while_the_pedal_was_written_is_named_in_the_second_box)
{
    // Drives the state by hand in the order a real update would, since no simulated pedal is
    // needed to put the computer to sleep.
    UpdateState state;
    // -1 stands for no region, as the identity request belongs to none.
    state.phaseStarted (UpdatePhase::identity, -1);
    EXPECT_FALSE (state.computerSleeping()) << "nothing is written yet";
    state.phaseStarted (UpdatePhase::erase, 0);
    state.phaseStarted (UpdatePhase::codePacket, 0);
    // More than a question: a call made while the pedal is being written also records the sleep,
    // and that record is what the text below is built from. Without this call neither clause about
    // sleep would appear.
    EXPECT_TRUE (state.computerSleeping());
    state.outcomeReported (UpdateOutcome::packetTimeOut, "Time out error(4)");
    // The answer is false again after the ending, but the sleep recorded earlier must survive for
    // the second box.
    EXPECT_FALSE (state.computerSleeping()) << "the update has ended";

    const auto text = NextStepBoxes::followUpText (*state.ending(), state.reach(), juce::File());
    EXPECT_TRUE (text.contains ("Next: " + juce::String (cableAdviceErasedWindow)
                                + "; keep the lid open and do not put the computer to sleep until the update ends."))
        << text;
    // No progress was reported, so no byte count stands between the two clauses. "Seven times"
    // comes with the time-out itself; this test reports no packet as sent.
    EXPECT_TRUE (text.contains ("sent seven times without an answer; the computer went to sleep while the pedal was being written."))
        << text;
}

TEST (NextStep, an_ending_that_touched_nothing_adds_no_box)
{
    // Each update ends before the first erase, so the first box, with its short text, must be the
    // only one.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        { { "--silent", "identity:*" }, "Time out error(1)" },
        { { "--normal-mode" }, "Please set the Version-up mode." },
        { { "--status", "versionup:1:255" }, "Transfer error occurred." },
    };
    for (const auto& [pedal, box] : cases)
    {
        SCOPED_TRACE (joined (pedal));
        PedalRun run;
        run.runWith (pedal);
        // Compares the whole list, so an extra box fails the test just as a wrong text does.
        EXPECT_EQ (run.recorded.boxes(), std::vector<RecordedBox> { errorBox (box) });
    }
    // No options make a pedal that answers everything. A completed update has written the flash,
    // but leaves nothing to recover, so it too shows a single box.
    PedalRun completed;
    completed.runWith ({});
    EXPECT_EQ (completed.recorded.boxes(), std::vector<RecordedBox> { completionBox() });
}

namespace
{
// "Execute" pressed with the pedal's output port refused by the system, for that reason.
struct RefusedOutputRun
{
    // The ports and the refusal are in place before the panel is built and "Execute" is pressed.
    // The tests read the ending as soon as the constructor returns, without running the message
    // loop, so this failure has to be reported within the click itself.
    explicit RefusedOutputRun (const PortFailure& why)
    {
        midi.addInputDevice ("Pedal In");
        midi.addOutputDevice ("Pedal Out", {});
        midi.setRefusesToOpen ("Pedal Out", true, why);
        panel = std::make_unique<MainComponent> (services);
        probe = std::make_unique<MainComponentProbe> (*panel);
        panel->buttonClicked (&probe->executeButton());
    }

    // The order of the members counts: services refers to the ones above it, and the panel and its
    // probe come after it. They are therefore destroyed first, while everything they refer to
    // still exists.
    InMemoryMidiPortLayer midi;
    RecordingMessageBoxes recorded;
    CountingPollSleeper poll;
    ApplicationResourceFiles resources;
    UpdateState state;
    // An empty file stands for no log, and the second box then leaves out its paragraph about the
    // log.
    NextStepBoxes boxes { recorded, state, [] { return juce::File(); } };
    UpdaterServices services { midi, boxes, poll, resources, state };
    std::unique_ptr<MainComponent> panel;
    std::unique_ptr<MainComponentProbe> probe;
};
} // namespace

// A port the system would not open says why, in the system's words, and what to do: the box
// keeps its text; the second box, the terminal and the log carry the reason.
TEST (NextStep, an_output_that_would_not_open_says_why_and_what_to_do)
{
    struct Case
    {
        PortFailure why;
        const char* happened;
        const char* terminalNext;
        const char* windowNext;
    };
    // The window's advice depends on the kind. A busy or missing port can be put right with the
    // window open, so it says "Rescan Device"; a refused permission calls for a new login, so it
    // asks for a restart. The optional third value is the device node, which must appear in the
    // sentence as given.
    const Case cases[] = {
        { { PortFailure::Kind::busy, "Device or resource busy" },
          "the MIDI output could not be opened: another program uses the MIDI output (the system says: \"Device or "
          "resource busy\")",
          "close the program that uses it, and run tarq-update again",
          "close the program that uses it, and press \"Rescan Device\", choose the pedal's ports and press \"Execute\" again" },
        { { PortFailure::Kind::gone, "No such device" },
          "the MIDI output could not be opened: the MIDI interface is gone (the system says: \"No such device\")",
          "plug the MIDI interface in again, and run tarq-update again",
          "plug the MIDI interface in again, and press \"Rescan Device\", choose the pedal's ports and press \"Execute\" again" },
        // Not another program's hold, nor a missing module: this user's permission, the node named.
        { { PortFailure::Kind::denied, "Permission denied", "/dev/snd/midiC1D0" },
          "the MIDI output could not be opened: you may not open /dev/snd/midiC1D0 (the system says: \"Permission denied\")",
          "log in at the computer's own seat (a login from elsewhere may not use its sound devices), or have your user "
          "added to the 'audio' group and log in again; then run tarq-update again",
          "log in at the computer's own seat (a login from elsewhere may not use its sound devices), or have your user "
          "added to the 'audio' group and log in again; then restart the updater (\"Exit\", then start it again) and "
          "press \"Execute\"" },
        { { PortFailure::Kind::denied, "Permission denied", "/dev/snd/controlC1" },
          "the MIDI output could not be opened: you may not open /dev/snd/controlC1 (the system says: \"Permission denied\")",
          "log in at the computer's own seat (a login from elsewhere may not use its sound devices), or have your user "
          "added to the 'audio' group and log in again; then run tarq-update again",
          "log in at the computer's own seat (a login from elsewhere may not use its sound devices), or have your user "
          "added to the 'audio' group and log in again; then restart the updater (\"Exit\", then start it again) and "
          "press \"Execute\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.happened);
        RefusedOutputRun run (c.why);
        const auto& state = run.state;
        ASSERT_EQ (state.ending(), UpdateOutcome::outputNotOpened);
        const auto terminal = nextStep (UpdateOutcome::outputNotOpened, state.reach(), NextStepReader::terminal);
        EXPECT_EQ (terminal.happened, c.happened);
        EXPECT_EQ (terminal.next, c.terminalNext);
        const auto window = nextStep (UpdateOutcome::outputNotOpened, state.reach(), NextStepReader::window);
        EXPECT_EQ (window.next, c.windowNext);

        const auto shown = run.recorded.boxes();
        // Two boxes although nothing reached the pedal: here it is the system's reason that earns
        // the second one. The next test makes the same refusal without a reason and gets one box.
        ASSERT_EQ (shown.size(), 2u);
        EXPECT_EQ (shown[0], errorBox ("Can't open MIDI Out device."));
        EXPECT_EQ (shown[1].title, NextStepBoxes::followUpTitle);
        // Ends with the failure and no log paragraph, because this run's boxes are given an empty
        // log file.
        EXPECT_EQ (shown[1].message, "The pedal: nothing was sent to it; it keeps the firmware it has.\n\nNext: "
                                         + juce::String (c.windowNext) + ".\n\nFailed: " + c.happened + ".");
    }
}

TEST (NextStep, an_output_refused_without_a_reason_keeps_the_general_advice_and_adds_no_box)
{
    // An empty PortFailure: the port is refused, but with no reason to pass on.
    RefusedOutputRun run ({});
    EXPECT_EQ (run.recorded.boxes(), std::vector<RecordedBox> { errorBox ("Can't open MIDI Out device.") });
    const auto step = nextStep (UpdateOutcome::outputNotOpened, run.state.reach(), NextStepReader::terminal);
    EXPECT_EQ (step.happened, "");
    EXPECT_TRUE (step.next.startsWith ("close any other program that uses the port")) << step.next;
}

// The MIDI service itself refused: for permission, the same words and step as a device; for
// anything else no step of the table (the program says what brings the service up).
TEST (NextStep, a_service_refused_for_permission_says_so_and_what_fixes_it)
{
    const PortFailure denied { PortFailure::Kind::denied, "Permission denied", "/dev/snd/seq" };
    // All three readers must get the same cause and the same opening of the advice; only the
    // closing words about starting again may differ.
    for (const auto reader : { NextStepReader::terminal, NextStepReader::window, NextStepReader::windowClosed })
    {
        // Takes the failure alone, without a reach, since no update has begun when the service
        // itself cannot be opened.
        const auto step = serviceNextStep (denied, reader);
        EXPECT_EQ (step.happened, "the MIDI service could not be opened: you may not open /dev/snd/seq (the system says: "
                                  "\"Permission denied\")");
        EXPECT_TRUE (step.next.startsWith ("log in at the computer's own seat")) << step.next;
        EXPECT_TRUE (step.next.contains ("'audio' group")) << step.next;
        for (const auto* misleading : { "another program", "module" })
            EXPECT_FALSE (step.next.contains (misleading) || step.happened.contains (misleading)) << misleading;
    }
    // Any kind but a refused permission is outside this advice. The hint about the module is part
    // of the reason passed in, and must not be turned into a next step.
    const auto missing = serviceNextStep ({ PortFailure::Kind::failed, "No such file or directory; is the snd-seq module loaded?" },
                                          NextStepReader::terminal);
    EXPECT_EQ (missing.next, "");
}
