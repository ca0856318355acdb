#pragma once

#include "engine/UpdateObserver.h"
#include "images/ResourceFiles.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/PollSleeper.h"
#include "engine/UpdaterServices.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A box the panel asked for, as the user would have seen it.
struct RecordedBox
{
    juce::MessageBoxIconType icon;
    juce::String title;
    juce::String message;

    bool operator== (const RecordedBox& other) const
    {
        return icon == other.icon && title == other.title && message == other.message;
    }
};

inline RecordedBox errorBox (const juce::String& message)
{
    return { juce::MessageBoxIconType::WarningIcon, "ERROR", message };
}

inline RecordedBox completionBox()
{
    return { juce::MessageBoxIconType::InfoIcon, {}, "Firmware update completed!" };
}

inline std::ostream& operator<< (std::ostream& os, const RecordedBox& box)
{
    return os << "{icon " << static_cast<int> (box.icon) << ", \"" << box.title << "\", \"" << box.message << "\"}";
}

// Records every box instead of showing it; the caller goes on at once, as if the user had
// pressed "OK" straight away.
class RecordingMessageBoxes final : public MessageBoxes
{
public:
    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override
    {
        std::function<void()> hook;
        {
            const std::lock_guard<std::mutex> guard (lock);
            shown.push_back ({ icon, title, message });
            hook = onShow;
        }
        if (hook)
            hook();
    }

    // A question is recorded apart from the boxes and answered with the answer set: by default
    // the first button, as a user who means to go ahead.
    bool ask (const juce::String& title, const juce::String& message, const juce::String&, const juce::String&) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        asked.push_back ({ juce::MessageBoxIconType::QuestionIcon, title, message });
        return answer;
    }

    std::vector<RecordedBox> questions() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return asked;
    }

    void setAnswer (bool firstButton)
    {
        const std::lock_guard<std::mutex> guard (lock);
        answer = firstButton;
    }

    std::vector<RecordedBox> boxes() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return shown;
    }

    // Runs on the thread that asked for the box, after it is recorded.
    void setOnShow (std::function<void()> hook)
    {
        const std::lock_guard<std::mutex> guard (lock);
        onShow = std::move (hook);
    }

private:
    mutable std::mutex lock;
    std::vector<RecordedBox> shown;
    std::function<void()> onShow;
    std::vector<RecordedBox> asked;
    bool answer = true;
};

// Counts polls instead of sleeping; an optional hook runs on every poll (to move a simulated
// pedal's clock on, or to stop the test at a chosen wait). Without a hook a poll returns at
// once: a yield would let a busy scheduler turn every poll into a time slice.
class CountingPollSleeper final : public PollSleeper
{
public:
    void sleepOnePoll() override
    {
        polls.fetch_add (1, std::memory_order_relaxed);
        if (onPoll)
            onPoll();
    }

    // A counted poll takes no time, so there is nothing for a reply to cut short.
    void wake() override {}
    void clearWake() override {}

    long count() const { return polls.load (std::memory_order_relaxed); }

    std::function<void()> onPoll; // set before the update starts

private:
    std::atomic<long> polls { 0 };
};

// For a poll hook: holds the update inside the first poll it reaches until its thread is asked
// to exit, and counts the polls after that request (a wait that goes on past it).
struct PollHeldUntilExit
{
    std::atomic<juce::Thread*> updating { nullptr }; // set before the update starts
    std::atomic<bool> waiting { false };              // the update is held in a poll
    std::atomic<int> pollsAfterExitRequest { 0 };

    void poll()
    {
        auto* const thread = updating.load();
        if (thread->threadShouldExit())
        {
            ++pollsAfterExitRequest;
            return;
        }
        waiting = true;
        while (! thread->threadShouldExit())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
};

// Long enough that only a hang reaches it, however busy the machine: the waits tests run
// through are counted in polls, so no normal path depends on how long they take.
inline constexpr int onlyAHangMs = 300000;

// Runs the message loop (the test's main thread is the message thread) until the condition
// holds or the time is up; returns the condition.
inline bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs = onlyAHangMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

// The panel's services as most tests want them: MIDI devices in this process, boxes recorded,
// polls counted, and the images the tests are built with.
struct TestServices
{
    InMemoryMidiPortLayer midi;
    RecordingMessageBoxes boxes;
    CountingPollSleeper poll;
    ApplicationResourceFiles resources;
    IgnoredUpdates followers;
    UpdaterServices services { midi, boxes, poll, resources, followers };
};
