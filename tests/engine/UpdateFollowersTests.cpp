// The one list every host's followers hear the update through: each call is recorded once in the
// update's state and then, in the order made, reaches each follower, whatever the follower and
// however the update ends; a follower that reads the state in a call finds that call recorded.

#include "app/UpdaterWiring.h"
#include "engine/UpdateFollowers.h"
#include "log/UpdateLog.h"
#include "panel/MainComponent.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "sim/PedalOptions.h"
#include "sim/SimulatedPedalDevice.h"
#include "tests/support/MainComponentProbe.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Every call heard, as one line each. Calls come from the message thread and the update thread.
class RecordingFollower final : public UpdateFollower
{
public:
    void phaseStarted (UpdatePhase phase, int region) override
    {
        note ("phaseStarted " + std::to_string (static_cast<int> (phase)) + " " + std::to_string (region));
    }
    void progressed (std::int32_t written, std::int32_t total) override
    {
        note ("progressed " + std::to_string (written) + "/" + std::to_string (total));
    }
    void packetSent (std::uint32_t address, int send) override
    {
        note ("packetSent " + std::to_string (address) + " " + std::to_string (send));
    }
    void waitBegan (const UpdateWait& wait) override
    {
        note ("waitBegan " + std::to_string (static_cast<int> (wait.kind)) + " " + std::to_string (wait.address) + " "
              + std::to_string (wait.answers));
    }
    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override
    {
        note ("outcomeReported " + std::to_string (static_cast<int> (outcome)) + " " + text.toStdString());
    }
    void imageChecked (const juce::String& name, const juce::String& expected, const juce::String& actual,
                       bool matched) override
    {
        note ("imageChecked " + (name + " " + expected + " " + actual).toStdString() + (matched ? " 1" : " 0"));
    }
    void outputFailed (const PortFailure& failure) override
    {
        note ("outputFailed " + std::to_string (static_cast<int> (failure.kind)) + " " + failure.reason.toStdString());
    }

    std::vector<std::string> heard() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return calls;
    }

private:
    void note (std::string call)
    {
        const std::lock_guard<std::mutex> guard (lock);
        calls.push_back (std::move (call));
    }

    mutable std::mutex lock;
    std::vector<std::string> calls;
};

// One of each call, with arguments that tell them apart.
void makeEveryCall (UpdateObserver& observer)
{
    observer.imageChecked ("FS", "0123", "", false);
    observer.phaseStarted (UpdatePhase::erase, 2);
    observer.progressed (256, 1024);
    observer.packetSent (0x1000, 1);
    observer.packetSent (0x1000, 2);
    observer.waitBegan ({ UpdateWait::Kind::answersOwed, 0x1000, 2, 1, 2000 });
    observer.requestRefused (UpdatePhase::codePacket, 255);
    observer.identityRefused (0x10);
    observer.outputFailed ({ PortFailure::Kind::gone, "No such device" });
    observer.outcomeReported (UpdateOutcome::transferError, "Transfer error occurred.");
}

// What the state says, read by a follower in each call: the call is already recorded.
class StateReader final : public UpdateFollower
{
public:
    explicit StateReader (const UpdateState& s) : state (s) {}

    void phaseStarted (UpdatePhase phase, int) override
    {
        const auto reach = state.reach();
        note ("phase " + std::to_string (reach.phase == phase) + " writing " + std::to_string (state.writing()));
    }
    void progressed (std::int32_t written, std::int32_t) override
    {
        note ("written " + std::to_string (state.reach().written == written));
    }
    void packetSent (std::uint32_t address, int send) override
    {
        const auto sent = state.lastPacketSent();
        note ("sent " + std::to_string (sent && sent->address == address && sent->send == send));
    }
    void waitBegan (const UpdateWait&) override {}
    void outcomeReported (UpdateOutcome outcome, const juce::String&) override
    {
        note ("ended " + std::to_string (state.ending() == outcome) + " writing " + std::to_string (state.writing()));
    }
    void imageChecked (const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void outputFailed (const PortFailure& failure) override
    {
        note ("failure " + std::to_string (state.reach().output.reason == failure.reason));
    }

    std::vector<std::string> read;

private:
    void note (std::string line) { read.push_back (std::move (line)); }
    const UpdateState& state;
};

TEST (UpdateFollowers, every_call_is_recorded_once_then_reaches_every_follower_in_the_order_made)
{
    // The refusals are the state's alone.
    const std::vector<std::string> expectedCalls { "imageChecked", "phaseStarted", "progressed", "packetSent",
                                                   "packetSent", "waitBegan", "outputFailed", "outcomeReported" };

    UpdateState state;
    RecordingFollower first, second, third;
    StateReader reader (state);
    UpdateFollowers followers (state);
    followers.add (first);
    followers.add (reader);
    followers.add (second);
    followers.add (third);
    makeEveryCall (followers);
    std::vector<std::string> calls;
    for (const auto& call : first.heard())
        calls.push_back (call.substr (0, call.find (' ')));
    EXPECT_EQ (calls, expectedCalls);
    EXPECT_EQ (first.heard()[4], "packetSent 4096 2");
    EXPECT_EQ (first.heard()[7], "outcomeReported " + std::to_string (static_cast<int> (UpdateOutcome::transferError))
                                     + " Transfer error occurred.");
    for (const auto* follower : { &second, &third })
        EXPECT_EQ (follower->heard(), first.heard());

    // The state has every call, the refusals among them, which no follower acts on as they come.
    const auto reach = state.reach();
    EXPECT_EQ (reach.phase, UpdatePhase::erase);
    EXPECT_EQ (reach.written, 256);
    EXPECT_EQ (reach.refusedStatus, 255);
    EXPECT_EQ (reach.refusedModelCode, 0x10);
    EXPECT_EQ (reach.output.kind, PortFailure::Kind::gone);
    EXPECT_EQ (state.ending(), UpdateOutcome::transferError);
    EXPECT_EQ (reader.read, (std::vector<std::string> { "phase 1 writing 1", "written 1", "sent 1", "sent 1", "failure 1",
                                                        "ended 1 writing 0" }));

    // One that has left hears nothing more; the others go on hearing everything.
    const auto once = first.heard();
    followers.remove (second);
    makeEveryCall (followers);
    EXPECT_EQ (second.heard(), once);
    auto twice = once;
    twice.insert (twice.end(), once.begin(), once.end());
    EXPECT_EQ (first.heard(), twice);
    EXPECT_EQ (third.heard(), twice);
}

// A whole update on the simulated pedal, followed through the programs' wiring: the log, two
// followers handed in and one that joins later (as the window's watch does) hear the same calls.
struct WiredRunCase
{
    const char* name;
    std::vector<std::string> pedal;
    UpdateOutcome ending;
    std::optional<int> refusedStatus, refusedModelCode; // as the state has them at the end
};

const WiredRunCase wiredRunCases[] = {
    { "a_resent_packet", { "--silent", "packet:5:1" }, UpdateOutcome::completed, std::nullopt, std::nullopt },
    { "a_refused_packet", { "--status", "packet:3:255" }, UpdateOutcome::transferError, 255, std::nullopt },
    { "another_model", { "--model-code", "0x10" }, UpdateOutcome::illegalDevice, std::nullopt, 0x10 },
};

TEST (UpdateFollowers, every_follower_the_wiring_holds_hears_a_whole_update_alike)
{
    for (const auto& c : wiredRunCases)
    {
        SCOPED_TRACE (c.name);
        std::string error;
        const auto options = pedalsim::parsePedalOptions (c.pedal, error);
        ASSERT_TRUE (options) << error;

        InMemoryMidiPortLayer midi;
        RecordingMessageBoxes boxes;
        UpdateState state;
        UpdateLog log ("UpdateFollowersTests", UpdateLog::Destination::nowhere(), state);
        RecordingFollower first, second, joined;
        UpdaterWiring wiring (state, midi, boxes, log, { &first, &second });
        wiring.followers().add (joined);

        SimulatedPedalDevice device (midi, options->behaviour, SimulatedPedalDevice::Delivery::synchronous);
        // The wiring's services with counted polls that move the pedal's clock on.
        CountingPollSleeper poll;
        poll.onPoll = [&device] { device.advanceClock (1); };
        const auto wired = wiring.services();
        {
            MainComponent panel ({ wired.midi, wired.boxes, poll, wired.resources, wired.observer });
            MainComponentProbe probe (panel);
            panel.buttonClicked (&probe.executeButton());
            ASSERT_TRUE (dispatchUntil ([&] { return ! panel.isThreadRunning() && probe.exitButton().isEnabled(); }));
        }
        wiring.followers().remove (joined);

        const auto heard = first.heard();
        EXPECT_EQ (second.heard(), heard);
        EXPECT_EQ (joined.heard(), heard);
        const auto has = [&heard] (const std::string& start) {
            return std::any_of (heard.begin(), heard.end(), [&] (const std::string& call) { return call.rfind (start, 0) == 0; });
        };
        EXPECT_TRUE (has ("imageChecked BOOT "));
        EXPECT_TRUE (has ("phaseStarted "));
        EXPECT_EQ (state.ending(), c.ending);
        EXPECT_EQ (state.reach().refusedStatus, c.refusedStatus);
        EXPECT_EQ (state.reach().refusedModelCode, c.refusedModelCode);
        EXPECT_TRUE (has ("outcomeReported " + std::to_string (static_cast<int> (c.ending)) + " "));
        if (c.ending == UpdateOutcome::completed)
        {
            EXPECT_TRUE (has ("packetSent ") && has ("progressed "));
            // After the resend: the wait for the answer its first send may still bring.
            EXPECT_TRUE (has ("waitBegan 0 "));
            EXPECT_TRUE (std::any_of (heard.begin(), heard.end(), [] (const std::string& call) {
                return call.rfind ("packetSent ", 0) == 0 && call.back() == '2';
            })) << "the resend is heard as the second send";
        }
    }
}
} // namespace
