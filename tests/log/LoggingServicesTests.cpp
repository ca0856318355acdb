// The ports' log decorator: what the system said of an open or a send reaches both the log and
// the caller, each time the one that call met.

#include "log/LoggingServices.h"
#include "log/UpdateLog.h"
#include "protocol/DeviceFirmData.h"
#include "sim/InMemoryMidiPortLayer.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{
// Each send ends as the next outcome of its script says.
class ScriptedOutput final : public MidiOutPort
{
public:
    // Takes its own copy of the script, because sending uses it up.
    explicit ScriptedOutput (std::deque<SendOutcome> s) : script (std::move (s)) {}

    SendOutcome sendSysEx (const std::uint8_t*, int) override
    {
        // Calling front on an empty deque is undefined, so the script needs at least as many
        // outcomes as there are sends.
        auto next = script.front();
        script.pop_front();
        return next;
    }

private:
    std::deque<SendOutcome> script;
};

// Keeps the order of the file, so the index of a found line is also the order in which it was
// logged.
juce::StringArray linesWith (const juce::File& file, const juce::String& part)
{
    juce::StringArray all, found;
    all.addLines (file.loadFileAsString());
    for (const auto& l : all)
        if (l.contains (part))
            found.add (l);
    return found;
}

TEST (LoggingPorts, each_send_logs_and_returns_the_failure_it_met_and_no_earlier_one)
{
    const PortFailure ioError { PortFailure::Kind::failed, "Input/output error" };
    const PortFailure gone { PortFailure::Kind::gone, "No such device" };
    // The order matters: a send that fails without a reason follows one that had a reason, so a
    // decorator that remembered the last failure would repeat "Input/output error" in the second
    // and third outcomes.
    const std::deque<SendOutcome> script { { false, ioError }, { false, {} }, { true, {} }, { false, gone } };

    const juce::TemporaryFile temporary { ".log" };
    const UpdateState state;
    InMemoryMidiPortLayer midi;
    // The lambda holds the script by reference but hands the port a copy. The loop below can
    // therefore still walk through the four outcomes while the port empties its own.
    midi.addLinkedOutputDevice ("Pedal", [&script] { return std::make_unique<ScriptedOutput> (script); });
    {
        UpdateLog log ("tarq-update", UpdateLog::Destination::file (temporary.getFile()), state);
        LoggingMidiPortLayer logging (midi, log);
        auto opened = logging.openOutput (0, "Pedal");
        // An assertion that stops the test, since the port is dereferenced in the loop.
        ASSERT_NE (opened.port, nullptr);
        for (const auto& expected : script)
        {
            // The same four identity bytes go out each time, which is why the lines can be found
            // by "request=identity" afterwards.
            const auto sent = opened.port->sendSysEx (exd_id, 4);
            EXPECT_EQ (sent.left, expected.left);
            EXPECT_EQ (sent.failure.kind, expected.failure.kind);
            EXPECT_EQ (sent.failure.reason, expected.failure.reason);
        }
        // The log is finished, and then destroyed with its block, before the file is read back.
        log.finish();
    }

    const auto requests = linesWith (temporary.getFile(), "request=identity");
    // Four sends, four lines: one that left is logged too. A wrong count must stop the test here,
    // because the lines are indexed below.
    ASSERT_EQ (requests.size(), 4) << temporary.getFile().loadFileAsString();
    EXPECT_TRUE (requests[0].contains ("not sent: the system refused the MIDI output (the system says: \"Input/output error\")"))
        << requests[0];
    // With no failure kind there is nothing to quote from the system, so the line falls back on a
    // general wording.
    EXPECT_TRUE (requests[1].contains ("not sent (the port failed, or the update was stopping)")) << requests[1];
    EXPECT_FALSE (requests[2].contains ("not sent")) << requests[2];
    EXPECT_TRUE (requests[3].contains ("not sent: the MIDI interface is gone (the system says: \"No such device\")"))
        << requests[3];
}

TEST (LoggingPorts, an_output_refused_logs_and_returns_the_systems_reason_and_one_opened_none)
{
    const juce::TemporaryFile temporary { ".log" };
    const UpdateState state;
    InMemoryMidiPortLayer midi;
    midi.addOutputDevice ("Busy Synth", {});
    midi.addOutputDevice ("Pedal", {});
    // The refusal is tied to the name, so "Pedal" in the same layer still opens.
    midi.setRefusesToOpen ("Busy Synth", true, { PortFailure::Kind::busy, "Device or resource busy" });
    {
        UpdateLog log ("tarq-update", UpdateLog::Destination::file (temporary.getFile()), state);
        LoggingMidiPortLayer logging (midi, log);

        const auto refused = logging.openOutput (0, "Busy Synth");
        EXPECT_EQ (refused.port, nullptr);
        EXPECT_EQ (refused.failure.kind, PortFailure::Kind::busy);
        EXPECT_EQ (refused.failure.reason, "Device or resource busy");

        // Opened after the refusal on purpose: the failure kind must be none, not the busy one
        // just met.
        const auto opened = logging.openOutput (1, "Pedal");
        EXPECT_NE (opened.port, nullptr);
        EXPECT_EQ (opened.failure.kind, PortFailure::Kind::none);
        log.finish();
    }

    // The log numbers ports from 1 while openOutput counts from 0, so index 0 is "output port 1".
    const auto busy = linesWith (temporary.getFile(), "output port 1 \"Busy Synth\"");
    ASSERT_EQ (busy.size(), 1) << temporary.getFile().loadFileAsString();
    EXPECT_TRUE (busy[0].contains ("could not be opened: another program uses the MIDI output (the system says: "
                                   "\"Device or resource busy\")"))
        << busy[0];
    const auto pedal = linesWith (temporary.getFile(), "output port 2 \"Pedal\"");
    ASSERT_EQ (pedal.size(), 1) << temporary.getFile().loadFileAsString();
    // Looking for "opened" anywhere would also accept "could not be opened: ...". Only a success
    // has it as the last word, with no reason after it.
    EXPECT_TRUE (pedal[0].endsWith ("opened")) << pedal[0];
}
} // namespace
