#pragma once

#include "engine/UpdateState.h"

// What to tell a person once an update has ended, the same words for the terminal, the log and
// the window: what happened, what the pedal was left in, what to do next.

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
