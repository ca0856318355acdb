#pragma once

#include "engine/UpdateOutcome.h"
#include "platform/PortFailure.h"

#include <cstdint>

// A wait of the update thread, longer than one answer's, as it begins: after a code packet
// that took several sends was answered, the answers its other sends may still bring, and when
// some do not come, a quiet on the input long enough that none is still on its way. Waited for
// so that a late answer is not taken for the next request's.
struct UpdateWait
{
    enum class Kind
    {
        answersOwed, // up to polls for answers, each in turn
        quiet,       // up to polls with no answer, each of the answers left in turn
    };

    Kind kind = Kind::answersOwed;
    std::uint32_t address = 0; // of the code packet
    int answeredSend = 0;      // the send (2 to 7) whose wait the answer ended
    int answers = 0;           // the answers still owed
    int pollsEach = 0;         // the longest wait for each of them, in polls of 1 ms
};

// What the wait is for, in one line: the terminal and the log say it as it begins.
juce::String waitDescription (const UpdateWait& wait);

// What an update does, for whoever acts on it as it happens: the log, tarq-update's terminal, the
// computer's hold. The panel reports to an UpdateObserver (below) and shows its own controls
// itself. Where the update stands (has the erasing begun, the bytes acknowledged, how it ended)
// a follower reads from the UpdateState, which the programs' list of followers (UpdateFollowers)
// has told each call before any follower hears it. Every call is pure, so that a new one has to
// be answered (if only by an empty body) by every follower and by the list: none is dropped on
// the way unnoticed.
class UpdateFollower
{
public:
    virtual ~UpdateFollower() = default;

    // Update thread: a phase begins; for an erase or a write, of the flash region with that
    // index in the flash map, else -1.
    virtual void phaseStarted (UpdatePhase phase, int region) = 0;

    // Update thread: the bytes the pedal has acknowledged, of the total.
    virtual void progressed (std::int32_t written, std::int32_t total) = 0;

    // Update thread: a code packet for that flash address has left, for the send-th time (1 to
    // 7), and its answer is awaited; a send above 1 is a resend after a wait that ended
    // unanswered. A send that could not leave is not told here (outputFailed says why).
    virtual void packetSent (std::uint32_t address, int send) = 0;

    // Update thread, as a wait of those above begins; nothing slow here, the update waits on it.
    virtual void waitBegan (const UpdateWait& wait) = 0;

    // Before every box the updater shows, on the thread that shows it (the message thread at
    // start-up and for "Execute", the update thread after that), and once with interrupted
    // when the update thread stops on an exit request. text is the box's exact text.
    virtual void outcomeReported (UpdateOutcome outcome, const juce::String& text) = 0;

    // Message thread, at start-up: each image's check, before the box of one that failed it.
    // name is its resource name ("BOOT"); actualDigest the MD5 of the file as read, 32
    // lowercase hexadecimal digits, empty when it was not read whole (missing, too large,
    // unreadable).
    virtual void imageChecked (const juce::String& name, const juce::String& expectedDigest,
                               const juce::String& actualDigest, bool matched) = 0;

    // Before the box: the MIDI output could not be opened (message thread) or a request could
    // not leave through it (update thread), and why, as the system said it.
    virtual void outputFailed (const PortFailure& failure) = 0;
};

// Everything an update reports: what its followers hear, and the pedal's refusals, which only
// the update's state records (no one acts on one as it comes: its box follows).
class UpdateObserver : public UpdateFollower
{
public:
    // Update thread, before the box: the pedal refused the request of this phase with this
    // status; or the identity request was answered with a model code the update is not for.
    virtual void requestRefused (UpdatePhase phase, int status) = 0;
    virtual void identityRefused (int modelCode) = 0;
};

// For a host that follows nothing.
class IgnoredUpdates final : public UpdateObserver
{
public:
    void phaseStarted (UpdatePhase, int) override {}
    void progressed (std::int32_t, std::int32_t) override {}
    void packetSent (std::uint32_t, int) override {}
    void waitBegan (const UpdateWait&) override {}
    void outcomeReported (UpdateOutcome, const juce::String&) override {}
    void imageChecked (const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void requestRefused (UpdatePhase, int) override {}
    void identityRefused (int) override {}
    void outputFailed (const PortFailure&) override {}
};
