#pragma once

#include "engine/UpdateOutcome.h"

#include <cstdint>

// What an update does, for whoever shows or records it: the window's log, tarq-update's
// terminal. The panel reports here and shows its own controls itself.
class UpdateObserver
{
public:
    virtual ~UpdateObserver() = default;

    // Update thread: a phase begins; for an erase or a write, of the flash region with that
    // index in the flash map, else -1.
    virtual void phaseStarted (UpdatePhase phase, int region) = 0;

    // Update thread: the bytes the pedal has acknowledged, of the total.
    virtual void progressed (std::int32_t written, std::int32_t total) = 0;

    // Before every box the updater shows, on the thread that shows it (the message thread at
    // start-up and for "Execute", the update thread after that), and once with interrupted
    // when the update thread stops on an exit request. text is the box's exact text.
    virtual void outcomeReported (UpdateOutcome outcome, const juce::String& text) = 0;
};

// For a host that follows nothing.
class IgnoredUpdates final : public UpdateObserver
{
public:
    void phaseStarted (UpdatePhase, int) override {}
    void progressed (std::int32_t, std::int32_t) override {}
    void outcomeReported (UpdateOutcome, const juce::String&) override {}
};
