#pragma once

#include "engine/UpdateObserver.h"

#include <cstdint>
#include <mutex>
#include <optional>

// What to tell a person once an update has ended, the same words for the terminal, the log and
// the window: what happened, what the pedal was left in, what to do next.

// Where an update had got to when it ended, as the update reported it.
struct UpdateReach
{
    std::optional<UpdatePhase> phase; // the last one begun; nothing when nothing was sent
    int region = -1;                  // of the last erase or write, in the flash map
    bool eraseBegun = false;
    std::int32_t written = 0, total = 0;
    std::int32_t writtenAtPhaseStart = 0;
    std::optional<int> refusedStatus;    // the status the pedal refused the last request with
    std::optional<int> refusedModelCode; // the model code of an identity reply refused
    PortFailure output;                  // why the MIDI output failed to open or send, last
};

// What the pedal holds after the update ended.
enum class PedalState
{
    untouched,          // nothing erased: it keeps the firmware it has
    partlyWritten,      // erased, and not every region written
    writtenUnconfirmed, // every region written, the processed notice unanswered or refused
};

PedalState pedalStateAfter (const UpdateReach& reach);

struct NextStep
{
    juce::String happened; // the request that failed or was stopped at; empty when nothing was sent
    bool stopped = false;  // an interruption, not a failure
    juce::String pedal;    // the pedal's state
    juce::String next;     // what to do; empty after completion
};

// Who reads the step: the program to run again is named differently.
enum class NextStepReader
{
    terminal,     // tarq-update
    window,       // tarq-updater, while its window is open
    windowClosed, // tarq-updater's log, read once the window has gone
};

NextStep nextStep (UpdateOutcome ending, const UpdateReach& reach, NextStepReader reader);

// What a log's last line says happened: the outcome table's words, but for a time-out that the
// MIDI interface caused (a request that could not leave, an answer that could no longer come)
// the port's failure, as the next step states it.
juce::String endingWords (UpdateOutcome ending, const UpdateReach& reach);

// Before any port is opened: the MIDI service itself could not be reached. What happened and
// what to do (empty when nothing but starting the service helps, which the caller says).
NextStep serviceNextStep (const PortFailure& failure, NextStepReader reader);

// Follows an update for whoever shows its next step. Calls come from the message thread, the
// update thread and the MIDI input thread.
class UpdateTracker final : public UpdateObserver
{
public:
    void phaseStarted (UpdatePhase phase, int region) override;
    void progressed (std::int32_t written, std::int32_t total) override;
    void packetSent (std::uint32_t, int) override {}
    void waitBegan (const UpdateWait&) override {}
    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override;
    void imageChecked (const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void requestRefused (UpdatePhase phase, int status) override;
    void identityRefused (int modelCode) override;
    void outputFailed (const PortFailure& failure) override;

    UpdateReach reach() const;
    // The outcome that ended the update; before one began, the latest reported.
    std::optional<UpdateOutcome> ending() const;

private:
    mutable std::mutex lock;
    UpdateReach current;
    std::optional<UpdateOutcome> first;
    bool updateEnded = false;
};
