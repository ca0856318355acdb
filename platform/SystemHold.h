#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Keeps the computer up while the pedal is being written: no sleep (asked for or on idle), no
// suspend on a closed lid, no shutdown or logout cutting the update short. From the first
// erase a stop leaves the pedal unusable, and a full update takes longer than many machines'
// idle sleep.
class SystemHold
{
public:
    // Who holds the computer and why, as the system shows them to a person who asks.
    struct Words
    {
        juce::String who;
        juce::String why;
    };

    // Lets go of a hold still taken. Any thread, once no call is under way.
    virtual ~SystemHold() = default;

    // Takes the hold (again taking one already held changes nothing). False where the system
    // has none to give, with why in whyNot. The update thread, as the erasing begins: it
    // returns within a few seconds whatever the system does, and a system whose hold belongs
    // to the thread that takes it (Windows keeps a thread's execution state) holds that thread
    // up, which is the one writing the pedal.
    virtual bool take (juce::String& whyNot) = 0;
    // Lets go; nothing when not held. The update thread, or the message thread when the
    // update ended there; never two calls at once (the caller keeps them apart).
    virtual void release() = 0;

    // What the system does that no hold can refuse, told as it happens, on a thread of the
    // hold's own: the computer is about to sleep all the same; the session is ending, and the
    // process ends, with the code sessionEnding returns, as soon as it returns.
    struct Heard
    {
        std::function<void()> suspending;
        std::function<int()> sessionEnding;
    };
    // From now until the hold is gone (call once, before the first take). Where the system says
    // neither, or its hold already keeps both off, nothing is ever heard.
    virtual void hear (Heard) {}
};

// The operating system's own hold, with these words.
std::unique_ptr<SystemHold> makeSystemHold (const SystemHold::Words& words);
