#include "app/SystemHoldFollower.h"

#include "ApplicationInfo.h"
#include "log/UpdateLog.h"
#include "platform/OutsideText.h"

SystemHoldFollower::SystemHoldFollower (std::unique_ptr<SystemHold> h, UpdateLog& l, Tell t)
    : hold (std::move (h)), log (l), tell (std::move (t))
{
}

SystemHoldFollower::~SystemHoldFollower()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (held)
        hold->release();
}

SystemHold::Words SystemHoldFollower::words()
{
    return { applicationInfo::name, "writing the pedal's firmware: stopping now leaves the pedal unusable" };
}

juce::String SystemHoldFollower::heldText()
{
    return "the computer is kept awake until the update ends: sleep, idle suspend, shutdown, logout and a closed lid wait for it";
}

juce::String SystemHoldFollower::notHeldText (const juce::String& why)
{
    return "the computer could not be kept awake (" + why
           + "): do not let it sleep, shut down or log out until the update ends";
}

void SystemHoldFollower::phaseStarted (UpdatePhase phase, int)
{
    if (phase != UpdatePhase::erase)
        return;
    juce::String line;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (writing)
            return;
        writing = true;
        juce::String whyNot;
        held = hold->take (whyNot);
        line = held ? heldText() : notHeldText (outsidetext::escaped (whyNot));
    }
    log.note (line);
    if (tell)
        tell (line);
}

void SystemHoldFollower::outcomeReported (UpdateOutcome, const juce::String&)
{
    const std::lock_guard<std::mutex> guard (lock);
    writing = false;
    if (held)
        hold->release();
    held = false;
}
