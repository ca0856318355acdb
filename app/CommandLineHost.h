#pragma once

#include "app/CommandLine.h"
#include "app/WritingGuard.h"
#include "engine/NextStep.h"
#include "engine/UpdateFollowers.h"
#include "platform/MidiPortLayer.h"
#include "platform/StopRequests.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class UpdateLog;

// Runs one update with the panel of the window, hosted without a window, on the message thread
// of the caller (the JUCE message manager must exist). It chooses the ports by their position
// in the lists, as a user does, starts the update as "Execute" does, and follows it as one of
// the update's followers, reading where it stands from the update's state: every box becomes a
// line, the progress a line redrawn in place or plain lines, a long wait what it waits for.
// Stop requests are weighed by a WritingGuard. Returns the exit code of the outcome that ended
// the run. One host, and one state, per run.
class CommandLineHost final : private UpdateFollower
{
public:
    struct Output
    {
        std::FILE* out = stdout;
        std::FILE* err = stderr;
        bool redrawLine = false; // one progress line redrawn in place; else plain lines
        // The width the redrawn line is cut to, asked before each redraw so that it follows a
        // resize; by default the terminal's (terminalColumns).
        std::function<int()> columns;
        // Seconds on a steady clock, for what is only shown or weighed by a person (the rate,
        // how long a wait has lasted, the window of a second Ctrl-C); by default JUCE's.
        std::function<double()> now;
    };

    // A wait for an answer that has lasted this long says what it waits for.
    static constexpr double longWaitSeconds = 2.0;
    // The longest the engine waits for the answer to any request but a code packet.
    static constexpr int answerWaitSeconds = 30;

    // What a wait of that phase (of the region with that index, else -1) has waited for so far,
    // once it has lasted longWaitSeconds; empty before, and for a code packet, whose long waits
    // show as its resends.
    static juce::String waitText (UpdatePhase phase, int region, double seconds);
    // A code packet sent again (send 2 to 7).
    static juce::String resendText (std::uint32_t address, int send);
    // The redrawn progress line, at most width columns: on a narrow terminal it drops the
    // padding, the rate, the byte counts and the activity in turn, never cutting the time left;
    // a resend, when there is one, is kept before the rate and the time left.
    static juce::String redrawnLine (const juce::String& activity, std::int64_t written, std::int64_t total, double rate,
                                     const juce::String& resend, int width);
    // After a first Ctrl-C in that phase, once the erasing has begun.
    static juce::String guardWarning (UpdatePhase phase);

    // The width of the terminal on that stream, else $COLUMNS, else 80.
    static int terminalColumns (std::FILE* stream);

    // state: the update's, made before the log, which reads it too.
    CommandLineHost (MidiPortLayer& midi, UpdateState& state, UpdateLog& log, Output output,
                     stoprequests::Counted& stopRequests);

    // The ports at these positions of the lists, which must still hold these names.
    int run (int inputIndex, const juce::String& inputName, int outputIndex, const juce::String& outputName);

    struct Ports
    {
        int input = -1;
        juce::String inputName;
        int output = -1;
        juce::String outputName;
    };
    // Asked for the ports once the images have passed their check, so that a run refused for
    // its images opens no port at all (a probe opens them too), and given the ports as the
    // update has them, each request and answer logged: a probe made on them is in the log.
    // Nothing: the run ends with exit code 64, nothing written to the pedal; choose has said why.
    int run (const std::function<std::optional<Ports> (MidiPortLayer& loggedMidi)>& choose);

private:
    // From the message thread and the update thread; printed by the message thread.
    void phaseStarted (UpdatePhase phase, int region) override;
    void progressed (std::int32_t written, std::int32_t total) override;
    void packetSent (std::uint32_t address, int send) override;
    void waitBegan (const UpdateWait& wait) override;
    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override;
    void imageChecked (const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void outputFailed (const PortFailure&) override {}

    struct Event
    {
        juce::String activity;             // a phase begun, or
        std::optional<UpdateOutcome> outcome; // an outcome with its box text, or
        juce::String resend;               // a code packet sent again, or
        juce::String wait;                 // a wait begun, what it waits for
        juce::String text;
        std::optional<UpdatePhase> phase;  // of an activity
        int region = -1;
        std::int32_t written = 0;          // the bytes acknowledged when it happened
        bool tenth = false;                // plain: the bytes entered a new tenth of the whole
        juce::String notice;               // or a line of the program's own (the computer's hold)
    };
    struct Progress;

    std::vector<Event> takeEvents();
    void printEvents (Progress& progress, bool outcomesToo);
    void printProgress (Progress& p, bool final);
    juce::String bytesLine (const Progress& p, std::int64_t written) const;
    // Whether the update is to stop now, by the requests counted so far.
    bool stopNow (WritingGuard& guard);
    void clearLine();
    void print (std::FILE* stream, const juce::String& line);
    // After a failure or an interruption: which request, the pedal's state, what to do.
    void printNextStep (UpdateOutcome outcome);

    MidiPortLayer& midi;
    UpdateState& state;
    UpdateLog& log;
    Output output;
    stoprequests::Counted& stopRequests;
    bool lineShown = false;

    std::mutex lock;
    std::vector<Event> events;
    std::atomic<int> lastTenth { -1 }; // plain: the tenth of the whole last given a line
};
