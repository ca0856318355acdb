#pragma once

#include "engine/UpdateObserver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The record of one run of an updater, for whoever later asks what happened: the program and
// image digests, the ports, one line per request and its answer, every box, how it ended.
//
// Fed by a decorator around the panel's MIDI ports (LoggingServices.h) and as the update's
// observer, from the message thread, the update thread and the MIDI input thread; every call takes one short lock and never throws.
// Nothing here can stop an update: a file that cannot be written is given up, and failure()
// tells the log's owner so. Every line with a time is written at that time, under the lock, so
// the times only go up from line to line.
//
// The file is made only once the run has something to say (a box, a port opened), so a window
// opened and closed again leaves no file behind. Written with the C library and not with JUCE
// streams, so that a log living in a static can still be closed after JUCE has shut down.
class UpdateLog final : public UpdateObserver
{
public:
    // Where the file goes: a folder of logs (one new file per run, the newest 20 kept), one
    // given file, or nowhere.
    struct Destination
    {
        enum class Kind { folder, file, none };
        Kind kind = Kind::none;
        juce::File path;

        static Destination stateFolder(); // $XDG_STATE_HOME/tarq-updater, else ~/.local/state/tarq-updater
        static Destination folder (juce::File f) { return { Kind::folder, std::move (f) }; }
        static Destination file (juce::File f) { return { Kind::file, std::move (f) }; }
        static Destination nowhere() { return {}; }
    };

    static constexpr int logsKept = 20;
    // Code packets listed one by one per region before the rest are only counted; a packet
    // that was resent, refused or not answered is always listed, up to detailLineLimit.
    static constexpr int packetsListedPerRegion = 3;
    static constexpr int detailLineLimit = 2000;

    UpdateLog (juce::String programName, Destination destination);
    ~UpdateLog(); // ends the log ("ended: ...") if finish() was not called

    // Any line worth keeping (the command line, the simulated pedal's options).
    void note (const juce::String& line);

    void portOpened (bool input, int index, const juce::String& name, bool opened);

    // Around MidiOutPort::sendSysEx on the update thread: the body as it is about to leave,
    // then whether it left.
    void requestSending (const std::uint8_t* body, int length);
    void requestSent (bool left);

    // Every complete message from the input, on the MIDI input thread, before the panel hears it.
    void messageReceived (const std::uint8_t* message, int length);

    // Every box, as it is shown, and the interruption of an update.
    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override;
    void phaseStarted (UpdatePhase, int) override {}
    void progressed (std::int32_t, std::int32_t) override {}
    // An image that failed its check is logged with the digest it has.
    void imageChecked (const juce::String& name, const juce::String& expectedDigest, const juce::String& actualDigest,
                       bool matched) override;

    // The ending line; the first call counts. Closes the file. Without an ending: what the
    // last outcome reported says, with its exit code.
    void finish (const juce::String& ending);
    void finish();

    // The file written, once there is one.
    juce::File file() const;

    // Why the log could not be made or written (the file, and the system's reason), once that
    // has happened; the lines since are lost. Never set for Destination::nowhere.
    std::optional<juce::String> failure() const;

    // The name a new log of that program gets when made at that local time. A second log of
    // the same second gets "-2", "-3" ... before ".log".
    static juce::String fileNameFor (const juce::String& programName, juce::Time when);
    // Deletes the oldest logs in the folder (files named as fileNameFor makes them) beyond keep:
    // oldest by the time in the name, then by that number ("-10" is newer than "-2").
    static void pruneFolder (const juce::File& folder, int keep);

private:
    juce::String endingLine() const; // with the lock held
    using Clock = std::chrono::steady_clock;

    enum class Kind { identity, versionUp, erase, packet, processed, unknown };
    struct Request
    {
        Kind kind = Kind::unknown;
        std::uint32_t address = 0;
        std::uint32_t length = 0; // erase: the region's size; packet: its data bytes; else the body length
        std::uint8_t modelCode = 0;
        std::vector<std::uint8_t> body; // kept only for a request of no known kind, to describe it
        int send = 1; // 2 and above: the same bytes sent again
        Clock::time_point sentAt;
        bool left = false;
        bool pending = false;
        bool acknowledged = false; // a packet: one of its sends got status 0
    };

    struct RegionSummary
    {
        int region = -1;
        int packets = 0;
        int sends = 0;
        std::uint64_t bytes = 0;
        int unlisted = 0;
        double slowestMs = 0.0;
        double totalMs = 0.0;
        int timed = 0;
    };

    static Request decode (const std::uint8_t* body, int length);
    static int regionOf (std::uint32_t address);
    static const char* regionName (int region);
    std::string describe (const Request& r) const;

    void startIfNeeded();
    void writeHeader();
    void line (const std::string& text);
    // acknowledged: a status 0, the pedal took the request (for a packet: its bytes).
    void closeExchange (const std::string& outcome, double ms, bool answered, bool acknowledged = false);
    void fail (const juce::String& why); // with the lock held
    void closeRegion();
    void flush();
    double secondsSinceStart() const;

    mutable std::mutex lock;
    const juce::String programName;
    const Destination destination;
    const Clock::time_point startedAt = Clock::now();
    const juce::Time startedAtWallClock = juce::Time::getCurrentTime();

    std::vector<std::string> waiting; // lines before the file exists
    std::FILE* out = nullptr;
    juce::File writtenFile;
    bool started = false;
    std::optional<juce::String> failedBecause;
    bool finished = false;

    Request current;
    std::vector<std::uint8_t> lastBody;
    RegionSummary region;
    int detailLines = 0;
    int ignoredMessages = 0;
    int requests = 0;
    std::optional<UpdateOutcome> lastOutcome;
    bool anyPortOpened = false;
};
