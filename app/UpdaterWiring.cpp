#include "app/UpdaterWiring.h"

#include "log/UpdateLog.h"

UpdaterWiring::UpdaterWiring (MidiPortLayer& m, MessageBoxes& b, UpdateLog& log, UpdateObserver* alsoFollowing,
                              SystemHoldFollower::Tell tellHold)
    : midi (m, log), boxes (b, log), hold (makeSystemHold (SystemHoldFollower::words()), log, std::move (tellHold)),
      followers (log, hold, alsoFollowing)
{
    log.note ("images folder: " + ApplicationResourceFiles::resourcesFolder().getFullPathName());
    log.note (UpdateLog::imageSetLine());
}

UpdaterServices UpdaterWiring::services()
{
    return { midi, boxes, poll, resources, followers };
}

void UpdaterWiring::Followers::phaseStarted (UpdatePhase phase, int region)
{
    log.phaseStarted (phase, region);
    if (other != nullptr)
        other->phaseStarted (phase, region);
    // After the terminal has heard of the phase: its line about the hold follows the erasing's.
    hold.phaseStarted (phase, region);
}

void UpdaterWiring::Followers::progressed (std::int32_t written, std::int32_t total)
{
    log.progressed (written, total);
    if (other != nullptr)
        other->progressed (written, total);
}

void UpdaterWiring::Followers::packetSent (std::uint32_t address, int send)
{
    log.packetSent (address, send);
    if (other != nullptr)
        other->packetSent (address, send);
}

void UpdaterWiring::Followers::imageChecked (const juce::String& name, const juce::String& expectedDigest,
                                             const juce::String& actualDigest, bool matched)
{
    log.imageChecked (name, expectedDigest, actualDigest, matched);
    if (other != nullptr)
        other->imageChecked (name, expectedDigest, actualDigest, matched);
}

void UpdaterWiring::Followers::outcomeReported (UpdateOutcome outcome, const juce::String& text)
{
    log.outcomeReported (outcome, text);
    hold.outcomeReported (outcome, text);
    if (other != nullptr)
        other->outcomeReported (outcome, text);
}

void UpdaterWiring::Followers::requestRefused (UpdatePhase phase, int status)
{
    log.requestRefused (phase, status);
    if (other != nullptr)
        other->requestRefused (phase, status);
}

void UpdaterWiring::Followers::identityRefused (int modelCode)
{
    log.identityRefused (modelCode);
    if (other != nullptr)
        other->identityRefused (modelCode);
}
