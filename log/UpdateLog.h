#pragma once

#include "engine/NextStep.h"
#include "engine/UpdateFollowers.h"
#include "log/LogFile.h"
#include "log/LoggedRequest.h"
#include "log/RegionStatistics.h"
#include "platform/PortFailure.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The record of one run of an updater, for whoever later asks what happened: the program and
// image digests, the ports, one line per request and its answer, every box, how it ended.
//
// Fed by a decorator around the panel's MIDI ports (LoggingServices.h) and as one of the
// update's followers, from the message thread, the update thread and the MIDI input thread;
// every call takes one short lock and never throws. Where the update stands (the send number of
// a packet, how the update ended, what the pedal was left in) it reads from the update's state.
// Nothing here can stop an update: a file that cannot be written is given up, and failure()
// tells the log's owner so. Every line with a time is written at that time, under the lock, so
// the times only go up from line to line.
//
// The file (LogFile) is made only once the run has something to say (a box, a port opened), so
// a window opened and closed again leaves no file behind.

class UpdateLog final : public UpdateFollower
{
public:
    using Destination = LogFile::Destination;

    // A packet that was resent, refused or not answered is always listed, up to detailLineLimit
    // lines; plain ones only as RegionStatistics lists them.
    static constexpr int detailLineLimit = 2000;

    // state: the update's, which outlives the log.
    UpdateLog (juce::String programName, Destination destination, const UpdateState& state);
    ~UpdateLog() override; // ends the log ("ended: ...") if finish() was not called

    // Makes the file now rather than at the first thing worth saying, so that a file that
    // cannot be written is known before the update begins. False: failure() says why.
    bool start();

    // Any line worth keeping (the command line, the simulated pedal's options).
    void note (const juce::String& line);
    // The same, on disk before it returns: the system is about to stop the program or the computer.
    void noteNow (const juce::String& line);

    // why: what the system said when the port could not be opened.
    void portOpened (bool input, int index, const juce::String& name, bool opened, const PortFailure& why = {});

    // Around MidiOutPort::sendSysEx on the update thread: the body as it is about to leave,
    // then whether it left, and why not as the system said it.
    void requestSending (const std::uint8_t* body, int length);
    void requestSent (bool left, const PortFailure& why = {});

    // Every complete message from the input, on the MIDI input thread, before the panel hears it.
    void messageReceived (const std::uint8_t* message, int length);

    // Every box, as it is shown, and the interruption of an update.
    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override;
    // Each request is logged from the MIDI port, with its answer; the phases and the bytes are
    // in the state.
    void phaseStarted (UpdatePhase, int) override {}
    void progressed (std::int32_t, std::int32_t) override {}
    void packetSent (std::uint32_t, int) override {}
    // A line as the wait begins, with what it waits for.
    void waitBegan (const UpdateWait& wait) override;
    // A port found gone while an answer was awaited ends that request's line with why.
    void outputFailed (const PortFailure& failure) override;

    // After a failure the log ends with the next step the person was shown: in the words of
    // this reader (by default the window's once it has gone, as a log is read after the run).
    // Only tarq-update's log gives an exit code: the window program's is 0 whatever the ending.
    void nextStepsFor (NextStepReader reader);
    // An image that failed its check is logged with the digest it has.
    void imageChecked (const juce::String& name, const juce::String& expectedDigest, const juce::String& actualDigest,
                       bool matched) override;

    // A box that is none of the update's outcomes (the window's "No MIDI service"), as it is
    // shown: it makes the file, as every box does.
    void boxShown (bool warning, const juce::String& title, const juce::String& text);

    // A question the program asks (the window's "Update in progress"), and the button that
    // answered it: both are written as they happen, so a log shows a question left unanswered.
    void questionAsked (const juce::String& title, const juce::String& text);
    void questionAnswered (const juce::String& title, const juce::String& button);

    // Which image set the build ships, for the log's "images: ..." line.
    static juce::String imageSetLine();

    // The ending line; the first call counts. Closes the file. Without an ending: what the
    // last outcome reported says, with its exit code.
    void finish (const juce::String& ending);
    void finish();

    // The file written, once there is one.
    juce::File file() const;

    // Why the log could not be made or written (the file, and the system's reason), once that
    // has happened; the lines since are lost. Never set for Destination::nowhere.
    std::optional<juce::String> failure() const;

private:
    using Clock = std::chrono::steady_clock;

    // The request awaiting its answer, or the last one.
    struct Exchange
    {
        LoggedRequest request;
        Clock::time_point sentAt;
        bool left = false;
        bool pending = false;
        bool acknowledged = false; // a packet: one of its sends got status 0
    };

    juce::String endingLine() const; // with the lock held
    std::vector<std::string> header() const;
    void startIfNeeded();
    void line (const std::string& text) { logFile.line (text); }
    // acknowledged: a status 0, the pedal took the request (for a packet: its bytes).
    void closeExchange (const std::string& outcome, double ms, bool answered, bool acknowledged = false);
    void closeRegion();
    void boxLine (bool warning, const juce::String& title, const juce::String& text);

    mutable std::mutex lock;
    const juce::String programName;
    LogFile logFile;
    bool finished = false;

    Exchange current;
    RegionStatistics region;
    int detailLines = 0;
    int ignoredMessages = 0;
    int requests = 0;
    const UpdateState& state;
    NextStepReader reader = NextStepReader::windowClosed;
};
