// A whole update of maximum-size images (each as large as its flash region) against the
// simulated pedal answering from its own thread, as a MIDI service delivers. Prints figures;
// asserts nothing.
//
//   bench_full_update            both runs: unlimited link, then a 50 KB/s USB-MIDI link
//   bench_full_update --fast     the unlimited link only

#include "engine/UpdateObserver.h"
#include "images/ResourceFiles.h"
#include "panel/MainComponent.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/PollSleeper.h"
#include "protocol/DeviceFirmData.h"
#include "sim/SimulatedPedalDevice.h"
#include "bench/BenchImages.h"
#include "tests/support/MainComponentProbe.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <thread>

namespace
{
// Polls as the application does (each to its own millisecond of the wait, ended by a reply),
// and samples the update thread's CPU time, since it runs on that thread.
class MeasuringPollSleeper final : public PollSleeper
{
public:
    void sleepOnePoll() override
    {
        ++polls;
        application.sleepOnePoll();
        updateThreadCpu = threadCpuSeconds();
    }

    void startWait() override { application.startWait(); }
    void wake() override { application.wake(); }
    void clearWake() override { application.clearWake(); }

    static double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1e-9;
    }

    MillisecondPollSleeper application;
    std::atomic<long> polls { 0 };
    std::atomic<double> updateThreadCpu { 0.0 };
};

class SilentBoxes final : public MessageBoxes
{
public:
    void show (juce::MessageBoxIconType, const juce::String&, const juce::String& message) override { last = message; }
    bool ask (const juce::String&, const juce::String&, const juce::String&, const juce::String&) override { return true; }
    juce::String last;
};


void runUpdate (double linkBytesPerSecond)
{
    InMemoryMidiPortLayer midi;
    SilentBoxes boxes;
    MeasuringPollSleeper poll;
    ApplicationResourceFiles resources;
    IgnoredUpdates followers;
    UpdaterServices services { midi, boxes, poll, resources, followers };

    pedalsim::PedalBehaviour behaviour;
    behaviour.linkBytesPerSecond = linkBytesPerSecond;
    SimulatedPedalDevice device (midi, behaviour, SimulatedPedalDevice::Delivery::ownThread);

    auto panel = std::make_unique<MainComponent> (services);
    MainComponentProbe probe (*panel);
    const std::int32_t total = fillPanelWithRandomImages (probe);

    const auto start = std::chrono::steady_clock::now();
    panel->buttonClicked (&probe.executeButton());
    while (panel->isThreadRunning() || ! probe.exitButton().isEnabled())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    const int packets = device.pedal().requestCount (pedalsim::RequestKind::codePacket);
    std::size_t bytesSent = 0;
    for (const auto& message : device.pedal().receivedMessages())
        bytesSent += message.size();

    if (linkBytesPerSecond > 0)
        std::printf ("\n== update of %.2f MiB of images, link of %.0f KB/s\n", total / 1048576.0, linkBytesPerSecond / 1000.0);
    else
        std::printf ("\n== update of %.2f MiB of images, unlimited link\n", total / 1048576.0);
    std::printf ("  ended with:                 %s\n", boxes.last.toRawUTF8());
    std::printf ("  wall time:                  %.2f s\n", wall);
    std::printf ("  update thread CPU time:     %.3f s (%.1f%% of wall)\n", poll.updateThreadCpu.load(),
                 100.0 * poll.updateThreadCpu.load() / wall);
    std::printf ("  code packets:               %d (%.0f per second)\n", packets, packets / wall);
    std::printf ("  time per exchange:          %.3f ms\n",
                 1000.0 * wall / (packets + 7));
    if (linkBytesPerSecond <= 0)
    {
        // The same messages through a fresh pedal, alone: what the pedal itself spends on an
        // exchange (unpacking, CRC, flash), so the rest is the updater's and the threads' own.
        const auto messages = device.pedal().receivedMessages();
        pedalsim::PedalSimulator alone;
        const auto pedalStart = std::chrono::steady_clock::now();
        for (const auto& message : messages)
            alone.receive (message.data(), static_cast<int> (message.size()));
        const double pedalWork = std::chrono::duration<double> (std::chrono::steady_clock::now() - pedalStart).count();
        const double perExchange = wall / static_cast<double> (messages.size());
        const double pedalPerExchange = pedalWork / static_cast<double> (messages.size());
        std::printf ("  pedal's own work:           %.3f ms per exchange\n", 1000.0 * pedalPerExchange);
        std::printf ("  beyond the pedal's work:    %.3f ms per exchange\n", 1000.0 * (perExchange - pedalPerExchange));
    }
    std::printf ("  polls:                      %ld\n", poll.polls.load());
    std::printf ("  SysEx bytes sent:           %.2f MiB\n", bytesSent / 1048576.0);
    if (linkBytesPerSecond > 0)
    {
        const double linkTime = static_cast<double> (bytesSent) / linkBytesPerSecond;
        std::printf ("  link's own transfer time:   %.2f s\n", linkTime);
        std::printf ("  wall / link time:           %.3f\n", wall / linkTime);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const bool fast = argc > 1 && juce::String (argv[1]) == "--fast";
    runUpdate (0.0);
    if (! fast)
        runUpdate (50000.0);
    return 0;
}
