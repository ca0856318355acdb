#pragma once

#include "app/CommandLine.h"
#include "engine/NextStep.h"
#include "engine/UpdateObserver.h"
#include "platform/MidiPortLayer.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class UpdateLog;

// Runs one update with the panel of the window, hosted without a window, on the message thread
// of the caller (the JUCE message manager must exist). It chooses the ports by their position
// in the lists, as a user does, starts the update as "Execute" does, and follows it as the
// update's observer: every box becomes a line, the progress a line redrawn in place or a few
// plain lines. Returns the exit code of the outcome that ended the run.
class CommandLineHost final : private UpdateObserver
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
    };

    // The width of the terminal on that stream, else $COLUMNS, else 80.
    static int terminalColumns (std::FILE* stream);

    CommandLineHost (MidiPortLayer& midi, UpdateLog& log, Output output, const std::atomic<bool>& stopRequested);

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
    // its images opens no port at all (a probe opens them too). Nothing: the run ends with
    // exit code 64, nothing sent to the pedal; choose has said why.
    int run (const std::function<std::optional<Ports>()>& choose);

private:
    // From the message thread and the update thread; printed by the message thread.
    void phaseStarted (UpdatePhase phase, int region) override;
    void progressed (std::int32_t written, std::int32_t total) override;
    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override;
    void requestRefused (UpdatePhase phase, int status) override { tracker.requestRefused (phase, status); }
    void identityRefused (int modelCode) override { tracker.identityRefused (modelCode); }

    struct Event
    {
        juce::String activity;             // a phase begun, or
        std::optional<UpdateOutcome> outcome; // an outcome with its box text
        juce::String text;
    };
    struct Progress;

    std::vector<Event> takeEvents();
    void printEvents (Progress& progress, bool outcomesToo);
    void printProgress (Progress& p, bool final);
    void clearLine();
    void print (std::FILE* stream, const juce::String& line);
    // After a failure or an interruption: which request, the pedal's state, what to do.
    void printNextStep (UpdateOutcome outcome);

    MidiPortLayer& midi;
    UpdateLog& log;
    Output output;
    const std::atomic<bool>& stopRequested;
    bool lineShown = false;

    std::mutex lock;
    std::vector<Event> events;
    std::optional<UpdateOutcome> ending; // the first outcome reported: it ends the run
    UpdateTracker tracker; // where the update had got to, for the next step
    std::atomic<std::int32_t> writtenBytes { 0 }, totalBytes { 0 };
};
