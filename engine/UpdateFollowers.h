#pragma once

#include "engine/UpdateObserver.h"

#include <algorithm>
#include <vector>

// Every call to it, passed on to each follower in the order they were added: the one place a
// host's followers (the log, the next-step tracker, the terminal, the window's watch) hear the
// update. Final and derived from the pure UpdateObserver, so a call added there does not
// compile here until it is passed on.
//
// The list changes only while nothing reports: before the panel is made, and after it (and its
// update thread) is gone. Calls then come from any thread, as the panel makes them; each
// follower takes care of its own locking.
class UpdateFollowers final : public UpdateObserver
{
public:
    UpdateFollowers() = default;

    void add (UpdateObserver& follower) { followers.push_back (&follower); }
    void remove (UpdateObserver& follower)
    {
        followers.erase (std::remove (followers.begin(), followers.end(), &follower), followers.end());
    }

    void phaseStarted (UpdatePhase phase, int region) override
    {
        for (auto* f : followers)
            f->phaseStarted (phase, region);
    }

    void progressed (std::int32_t written, std::int32_t total) override
    {
        for (auto* f : followers)
            f->progressed (written, total);
    }

    void packetSent (std::uint32_t address, int send) override
    {
        for (auto* f : followers)
            f->packetSent (address, send);
    }

    void waitBegan (const UpdateWait& wait) override
    {
        for (auto* f : followers)
            f->waitBegan (wait);
    }

    void outcomeReported (UpdateOutcome outcome, const juce::String& text) override
    {
        for (auto* f : followers)
            f->outcomeReported (outcome, text);
    }

    void imageChecked (const juce::String& name, const juce::String& expectedDigest, const juce::String& actualDigest,
                       bool matched) override
    {
        for (auto* f : followers)
            f->imageChecked (name, expectedDigest, actualDigest, matched);
    }

    void requestRefused (UpdatePhase phase, int status) override
    {
        for (auto* f : followers)
            f->requestRefused (phase, status);
    }

    void identityRefused (int modelCode) override
    {
        for (auto* f : followers)
            f->identityRefused (modelCode);
    }

private:
    std::vector<UpdateObserver*> followers;

    JUCE_DECLARE_NON_COPYABLE (UpdateFollowers)
};
