#pragma once

#include "app/SystemHoldFollower.h"
#include "engine/UpdateObserver.h"
#include "engine/UpdaterServices.h"
#include "images/ResourceFiles.h"
#include "log/LoggingServices.h"
#include "platform/PollSleeper.h"

class UpdateLog;
class MessageBoxes;

// The one place the programs wire the panel's services: the MIDI ports and boxes the program
// has, each request and answer (and each question asked) written to the log on its way, 1 ms polls, the images shipped
// with the program, and the log following the update (and whoever else the program names:
// tarq-update's terminal). The computer is held up while the pedal is written, for every
// program alike; tellHold hears whether it could be. The window, the simulated-pedal window
// and tarq-update differ only in what they hand in.
class UpdaterWiring final
{
public:
    UpdaterWiring (MidiPortLayer& midi, MessageBoxes& boxes, UpdateLog& log, UpdateObserver* alsoFollowing = nullptr,
                   SystemHoldFollower::Tell tellHold = {});

    UpdaterServices services();

private:
    // The log first, so that a line is written before the terminal shows it.
    class Followers final : public UpdateObserver
    {
    public:
        Followers (UpdateObserver& first, UpdateObserver& systemHold, UpdateObserver* second)
            : log (first), hold (systemHold), other (second)
        {
        }
        void phaseStarted (UpdatePhase phase, int region) override;
        void progressed (std::int32_t written, std::int32_t total) override;
        void packetSent (std::uint32_t address, int send) override;
        void outcomeReported (UpdateOutcome outcome, const juce::String& text) override;
        void imageChecked (const juce::String& name, const juce::String& expectedDigest,
                           const juce::String& actualDigest, bool matched) override;
        void requestRefused (UpdatePhase phase, int status) override;
        void identityRefused (int modelCode) override;

    private:
        UpdateObserver& log;
        UpdateObserver& hold;
        UpdateObserver* other;
    };

    LoggingMidiPortLayer midi;
    LoggingMessageBoxes boxes;
    MillisecondPollSleeper poll;
    const ApplicationResourceFiles resources;
    SystemHoldFollower hold;
    Followers followers;
};
