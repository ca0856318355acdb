/*
 * Ties the pedal's millisecond clock to real time with one worker thread. Other threads copy
 * messages into the inbox under the lock and wake the worker, which sleeps until something arrives
 * or the next answer is due. It then takes the whole inbox and works on the pedal with the lock
 * released, so posting need not wait for the pedal.
 */
#include "sim/RealTimeDriver.h"

#include <chrono>

namespace pedalsim
{
RealTimeDriver::RealTimeDriver (PedalSimulator& p) : pedal (p), thread ([this] { run(); }) {}

RealTimeDriver::~RealTimeDriver() { stop(); }

void RealTimeDriver::post (const std::uint8_t* message, int length)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stopping)
            return;
        inbox.emplace_back (message, message + (length > 0 ? length : 0));
    }
    wake.notify_one();
}

void RealTimeDriver::stop()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    wake.notify_one();
    // A stop() made on the worker itself, from inside a sender for example, sets the flag but must
    // not join its own thread.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

void RealTimeDriver::run()
{
    using Clock = std::chrono::steady_clock;
    auto clockSetAt = Clock::now();

    std::unique_lock<std::mutex> guard (lock);
    while (! stopping)
    {
        const auto ready = [this] { return stopping || ! inbox.empty(); };
        const int next = pedal.millisecondsToNextAnswer();
        if (next < 0)
            wake.wait (guard, ready);
        else
            wake.wait_for (guard, std::chrono::milliseconds (next), ready);
        if (stopping)
            break;

        auto batch = std::move (inbox);
        inbox.clear();
        guard.unlock();

        // The pedal's clock catches up with real time in whole milliseconds before it hears
        // anything new, so each delay is counted from the moment its request came in.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - clockSetAt);
        // Adding the truncated value keeps the remainder: after 10.7 ms both clocks move by 10,
        // and 0.7 ms counts towards the next round.
        clockSetAt += elapsed;
        pedal.advanceClock (static_cast<int> (elapsed.count()));
        for (const auto& message : batch)
            pedal.receive (message.data(), static_cast<int> (message.size()));

        guard.lock();
    }
}
} // namespace pedalsim
