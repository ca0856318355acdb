#include "app/SystemHoldFollower.h"

#include "ApplicationInfo.h"
#include "log/UpdateLog.h"
#include "platform/OutsideText.h"

#include <juce_events/juce_events.h>

#include <atomic>

struct SystemHoldFollower::State
{
    std::unique_ptr<SystemHold> hold;
    UpdateLog& log;
    Tell tell;
    // Update thread: whether the pedal is being written, from the first erase to the ending.
    std::atomic<bool> writing { false };
    // Message thread.
    bool held = false;

    void take()
    {
        // The update may have ended before the message thread came to this.
        if (held || ! writing.load())
            return;
        juce::String whyNot;
        held = hold->take (whyNot);
        const auto line = held ? heldText() : notHeldText (outsidetext::escaped (whyNot));
        log.note (line);
        if (tell)
            tell (line);
    }

    void release()
    {
        if (! held)
            return;
        hold->release();
        held = false;
    }
};

SystemHoldFollower::SystemHoldFollower (std::unique_ptr<SystemHold> hold, UpdateLog& log, Tell tell)
    : state (std::make_shared<State> (State { std::move (hold), log, std::move (tell) }))
{
}

SystemHoldFollower::~SystemHoldFollower()
{
    state->release();
}

SystemHold::Words SystemHoldFollower::words()
{
    return { applicationInfo::name, "writing the pedal's firmware: stopping now leaves the pedal unusable" };
}

juce::String SystemHoldFollower::heldText()
{
    return "the computer is kept awake until the update ends: sleep, shutdown, logout and a closed lid wait for it";
}

juce::String SystemHoldFollower::notHeldText (const juce::String& why)
{
    return "the computer could not be kept awake (" + why
           + "): do not let it sleep, shut down or log out until the update ends";
}

void SystemHoldFollower::phaseStarted (UpdatePhase phase, int)
{
    if (phase != UpdatePhase::erase || state->writing.exchange (true))
        return;
    juce::MessageManager::callAsync ([weak = std::weak_ptr<State> (state)] {
        if (const auto s = weak.lock())
            s->take();
    });
}

void SystemHoldFollower::outcomeReported (UpdateOutcome, const juce::String&)
{
    if (! state->writing.exchange (false))
        return;
    juce::MessageManager::callAsync ([weak = std::weak_ptr<State> (state)] {
        if (const auto s = weak.lock())
            s->release();
    });
}
