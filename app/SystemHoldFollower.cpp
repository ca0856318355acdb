/*
 * Ties the system's hold on the computer to the stretch of an update from its first erase to its
 * outcome, and records the sleep or session end that the hold could not prevent. The update's
 * calls take and release the hold, with the lock guarding the two flags that track it. The hold's
 * own callbacks leave those flags alone: they consult the update's state, then write to the log
 * before telling the program.
 */
#include "app/SystemHoldFollower.h"

#include "ApplicationInfo.h"
#include "log/UpdateLog.h"
#include "platform/OutsideText.h"
#include "platform/SystemWords.h"

#include <utility>

// With only a tell given, the session's end goes to the log alone, and the exit code is 0.
SystemHoldFollower::SystemHoldFollower (std::unique_ptr<SystemHold> h, UpdateState& s, UpdateLog& l, Tell t)
    : SystemHoldFollower (std::move (h), s, l, Voice { std::move (t), {}, true, 0 })
{
}

SystemHoldFollower::SystemHoldFollower (std::unique_ptr<SystemHold> h, UpdateState& s, UpdateLog& l, Voice v)
    : hold (std::move (h)), state (s), log (l), voice (std::move (v))
{
    // Registered in the body, when all members are constructed, because the callbacks use them
    // from another thread.
    hold->hear ({ [this] { suspending(); }, [this] { return sessionEnding(); } });
}

SystemHoldFollower::~SystemHoldFollower()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (held)
            hold->release();
    }
    // As the first member declared, the hold would otherwise be destroyed last, after the voice
    // its callbacks use.
    hold.reset(); // its thread hears nothing more, before what it tells is gone
}

SystemHold::Words SystemHoldFollower::words()
{
    return { applicationInfo::name, "writing the pedal's firmware: stopping now leaves the pedal unusable" };
}

juce::String SystemHoldFollower::heldText (bool hasWindow)
{
    return systemwords::computerHeld (hasWindow);
}

juce::String SystemHoldFollower::notHeldText (const juce::String& why, bool hasWindow)
{
    return systemwords::computerNotHeld (why.toStdString(), hasWindow);
}

juce::String SystemHoldFollower::suspendingText()
{
    return "the computer is going to sleep while the pedal is being written: the MIDI interface may lose power "
           "in the middle of a message";
}

juce::String SystemHoldFollower::sessionEndedText (bool writing)
{
    return writing ? "the session ended (a logout or shutdown) while the pedal was being written: the update stopped "
                     "there, and the pedal cannot be used until an update completes"
                   : "the session ended (a logout or shutdown): the program ends";
}

void SystemHoldFollower::say (const juce::String& line)
{
    log.note (line);
    if (voice.tell)
        voice.tell (line);
}

void SystemHoldFollower::phaseStarted (UpdatePhase phase, int)
{
    if (phase != UpdatePhase::erase)
        return;
    juce::String line;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // A later erase in the same update neither takes the hold again nor repeats the line, even
        // if the first request was refused.
        if (asked)
            return;
        asked = true;
        juce::String whyNot;
        held = hold->take (whyNot);
        line = held ? heldText (voice.hasWindow) : notHeldText (outsidetext::escaped (whyNot), voice.hasWindow);
    }
    // Said after the lock is released, so slow output cannot keep an outcome on another thread
    // waiting.
    say (line);
}

void SystemHoldFollower::outcomeReported (UpdateOutcome, const juce::String&)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Cleared whether or not the hold was obtained, so the next update asks afresh.
    asked = false;
    if (held)
        hold->release();
    held = false;
}

void SystemHoldFollower::suspending()
{
    if (! state.computerSleeping())
        return;
    // About two seconds before the computer sleeps: on disk now.
    log.noteNow (suspendingText());
    if (voice.tell)
        voice.tell (suspendingText());
}

int SystemHoldFollower::sessionEnding()
{
    // Read once, so the line and the log's closing words agree even if the update ends in between.
    const bool wasWriting = state.writing();
    // The log first: it is closed, with its tail on disk, before anything else can fail.
    const auto line = sessionEndedText (wasWriting);
    log.note (line);
    // Only a program without a window has its code added: with code 3 and no writing under way,
    // the log closes with "the session ended, exit code 3".
    log.finish (juce::String (wasWriting ? "the session ended while the pedal was being written"
                                         : "the session ended")
                + (voice.hasWindow ? juce::String() : ", exit code " + juce::String (voice.sessionEndCode)));
    if (voice.tellAtOnce)
        voice.tellAtOnce (line);
    return voice.sessionEndCode;
}
