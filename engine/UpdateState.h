#pragma once

#include "engine/UpdateObserver.h"

#include <cstdint>
#include <mutex>
#include <optional>

// Where an update had got to, as the update reported it.
struct UpdateReach
{
    std::optional<UpdatePhase> phase; // the last one begun; nothing when nothing was sent
    int region = -1;                  // of the last erase or write, in the flash map
    bool eraseBegun = false;
    std::int32_t written = 0, total = 0; // the bytes the pedal has acknowledged, of all
    std::int32_t writtenAtPhaseStart = 0;
    std::optional<int> refusedStatus;    // the status the pedal refused the last request with
    std::optional<int> refusedModelCode; // the model code of an identity reply refused
    PortFailure output;                  // why the MIDI output failed to open or send, last
    bool computerSlept = false;          // the computer went to sleep while the pedal was written
};

// A code packet that has left, as the engine numbered its send.
struct PacketSend
{
    std::uint32_t address = 0;
    int send = 0; // 1 to 7
};

// The one record of the update a program runs: fed once with each of the update's calls (the
// wiring's list of followers hands every call here before any follower hears it), and read by
// every follower that needs to know where the update stands: the log, the next step, the
// window's close button, the computer's hold, the terminal. Calls and reads come from the
// message thread, the update thread, the MIDI input thread and the hold's thread.
//
// An update begins with its first phase and ends with the first outcome reported after that;
// an outcome before any phase (an image refused, a port that would not open) ends nothing, as
// "Execute" may be pressed again. A phase begun after the ending begins the next update.
class UpdateState final : public UpdateObserver
{
public:
    void phaseStarted (UpdatePhase phase, int region) override;
    void progressed (std::int32_t written, std::int32_t total) override;
    void packetSent (std::uint32_t address, int send) override;
    void waitBegan (const UpdateWait&) override {}
    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override;
    void imageChecked (const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void requestRefused (UpdatePhase phase, int status) override;
    void identityRefused (int modelCode) override;
    void outputFailed (const PortFailure& failure) override;

    // The computer is going to sleep (the hold's thread). Recorded only while the pedal is being
    // written; whether it was.
    bool computerSleeping();

    UpdateReach reach() const;
    // The outcome that ended the update; before one began, the latest reported.
    std::optional<UpdateOutcome> ending() const;
    // From the update's first phase to its ending.
    bool underWay() const;
    // The pedal's flash is being rewritten: from the first erase to the ending.
    bool writing() const;
    // The code packet that last left, in this update.
    std::optional<PacketSend> lastPacketSent() const;

private:
    void beginIfEnded(); // with the lock held

    mutable std::mutex lock;
    UpdateReach current;
    std::optional<UpdateOutcome> endedWith;
    std::optional<PacketSend> lastPacket;
    bool updateEnded = false;
};
