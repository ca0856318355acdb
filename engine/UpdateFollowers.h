#pragma once

#include "engine/UpdateState.h"

#include <algorithm>
#include <vector>

// What the panel reports to: each call recorded in the state, then passed on to each follower in
// the order they were added. Final and derived from the pure UpdateObserver, so a call added
// there does not compile here until it is recorded or passed on.
//
// The list changes only while nothing reports: before the panel is made, and after it (and its
// update thread) is gone. Calls then come from any thread, as the panel makes them; each
// follower takes care of its own locking.
class UpdateFollowers final : public UpdateObserver
{
public:
    explicit UpdateFollowers (UpdateState& s) : state (s) {}

    void add (UpdateFollower& follower) { followers.push_back (&follower); }
    void remove (UpdateFollower& follower)
    {
        followers.erase (std::remove (followers.begin(), followers.end(), &follower), followers.end());
    }

    void phaseStarted (UpdatePhase phase, int region) override
    {
        state.phaseStarted (phase, region);
        for (auto* f : followers)
            f->phaseStarted (phase, region);
    }

    void progressed (std::int32_t written, std::int32_t total) override
    {
        state.progressed (written, total);
        for (auto* f : followers)
            f->progressed (written, total);
    }

    void packetSent (std::uint32_t address, int send) override
    {
        state.packetSent (address, send);
        for (auto* f : followers)
            f->packetSent (address, send);
    }

    void waitBegan (const UpdateWait& wait) override
    {
        state.waitBegan (wait);
        for (auto* f : followers)
            f->waitBegan (wait);
    }

    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override
    {
        state.outcomeReported (outcome, text);
        for (auto* f : followers)
            f->outcomeReported (outcome, text);
    }

    void imageChecked (const juce::String& name, const juce::String& expectedDigest, const juce::String& actualDigest,
                       bool matched) override
    {
        state.imageChecked (name, expectedDigest, actualDigest, matched);
        for (auto* f : followers)
            f->imageChecked (name, expectedDigest, actualDigest, matched);
    }

    void requestRefused (UpdatePhase phase, int status) override { state.requestRefused (phase, status); }
    void identityRefused (int modelCode) override { state.identityRefused (modelCode); }

    void outputFailed (const PortFailure& failure) override
    {
        state.outputFailed (failure);
        for (auto* f : followers)
            f->outputFailed (failure);
    }

private:
    UpdateState& state;
    std::vector<UpdateFollower*> followers;

    JUCE_DECLARE_NON_COPYABLE (UpdateFollowers)
};
