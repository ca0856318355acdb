#pragma once

#include "sim/PedalSimulator.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace pedalsim
{
// Runs a pedal on a thread of its own against the real clock, as a MIDI service would: the
// messages handed to post() are received on that thread, and answers that are due later leave
// from it when their time has come.
class RealTimeDriver final
{
public:
    explicit RealTimeDriver (PedalSimulator& pedal);
    ~RealTimeDriver();

    RealTimeDriver (const RealTimeDriver&) = delete;
    RealTimeDriver& operator= (const RealTimeDriver&) = delete;

    // Any thread; returns at once. Messages posted after stop() are dropped.
    void post (const std::uint8_t* message, int length);

    // Ends the thread and waits for it; later calls do nothing. Answers not yet due are dropped.
    void stop();

private:
    void run();

    PedalSimulator& pedal;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::vector<std::uint8_t>> inbox;
    bool stopping = false;
    std::thread thread;
};
} // namespace pedalsim
