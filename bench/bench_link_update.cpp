// A whole update through the simulated pedal's byte link: the updater's byte-stream output
// writes into a pipe that the pedal reads at the link's speed. Prints how the wall time
// compares with the link's own transfer time, and the bytes lost on the way; asserts nothing.
//
//   bench_link_update              both runs: maximum-size images at 50000 bytes/s (USB-MIDI),
//                                  then a shortened set at 3125 bytes/s (5-pin MIDI)
//   bench_link_update --usb        the 50000 bytes/s run only
//   bench_link_update --din        the 3125 bytes/s run only
//   bench_link_update --usb-short  a shortened set at 50000 bytes/s, for a quick look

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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Polls as the application does (each to its own millisecond of the wait, ended by a reply),
// and counts the polls.
class CountingMillisecondPollSleeper final : public PollSleeper
{
public:
    void sleepOnePoll() override
    {
        ++polls;
        sleeper.sleepOnePoll();
    }

    void startWait() override { sleeper.startWait(); }
    void wake() override { sleeper.wake(); }
    void clearWake() override { sleeper.clearWake(); }

    std::atomic<long> polls { 0 };

private:
    MillisecondPollSleeper sleeper;
};

class SilentBoxes final : public MessageBoxes
{
public:
    void show (juce::MessageBoxIconType, const juce::String&, const juce::String& message) override { last = message; }
    bool ask (const juce::String&, const juce::String&, const juce::String&, const juce::String&) override { return true; }
    juce::String last;
};


// Each image is its region's size divided by `shrink` (1: the largest images the regions take).
void runUpdate (double bytesPerSecond, std::uint32_t shrink, const char* what)
{
    InMemoryMidiPortLayer midi;
    SilentBoxes boxes;
    CountingMillisecondPollSleeper poll;
    ApplicationResourceFiles resources;
    IgnoredUpdates followers;
    UpdaterServices services { midi, boxes, poll, resources, followers };

    SimulatedPedalDevice device (midi, {}, SimulatedPedalDevice::Delivery::ownThread,
                                 SimulatedPedalDevice::ByteLink { bytesPerSecond, false });

    auto panel = std::make_unique<MainComponent> (services);
    MainComponentProbe probe (*panel);
    const std::int32_t total = fillPanelWithRandomImages (probe, shrink);

    // The message thread waits in the event loop, as in the application, so the byte counter
    // the update thread posts is shown at once; a loop that polls for messages would not. The loop's quit cannot be undone, so each
    // run has a process of its own (see main).
    const auto start = std::chrono::steady_clock::now();
    panel->buttonClicked (&probe.executeButton());
    std::thread watcher ([&panel] {
        while (panel->isThreadRunning())
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    watcher.join();
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    const auto& link = device.linkCounters();
    const auto sent = link.bytesSent.load();
    const auto delivered = link.bytesDelivered.load();
    const double linkTime = static_cast<double> (sent) / bytesPerSecond;
    const int packets = device.pedal().requestCount (pedalsim::RequestKind::codePacket);

    std::printf ("\n== %s: %.2f MiB of images over a byte link of %.0f bytes/s\n", what, total / 1048576.0, bytesPerSecond);
    std::printf ("  ended with:                 %s\n", boxes.last.toRawUTF8());
    std::printf ("  code packets:               %d\n", packets);
    std::printf ("  bytes sent:                 %llu\n", static_cast<unsigned long long> (sent));
    std::printf ("  bytes lost:                 %lld\n", static_cast<long long> (sent) - static_cast<long long> (delivered));
    std::printf ("  wall time:                  %.2f s\n", wall);
    std::printf ("  link's own transfer time:   %.2f s\n", linkTime);
    std::printf ("  wall / link time:           %.4f\n", wall / linkTime);
    std::printf ("  polls per exchange:         %.2f\n", static_cast<double> (poll.polls.load()) / (packets + 7));
    std::printf ("  link idle between messages: %.2f s, %.3f ms per exchange\n", link.idleNanoseconds.load() * 1e-9,
                 link.idleNanoseconds.load() * 1e-6 / (packets + 7));
}

// One run in this process.
int runOne (const juce::String& which)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    if (which == "--usb")
        runUpdate (50000.0, 1, "USB-MIDI, maximum-size images");
    else if (which == "--usb-short")
        runUpdate (50000.0, 16, "USB-MIDI, shortened images");
    else
        runUpdate (3125.0, 64, "5-pin MIDI, shortened images"); // a 64th of each region: about 23 s
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1)
        return runOne (argv[1]);

    for (const char* which : { "--usb", "--din" })
    {
        std::fflush (stdout);
        const pid_t child = ::fork();
        if (child == 0)
        {
            const int result = runOne (which);
            std::fflush (stdout);
            std::_Exit (result);
        }
        int status = 0;
        if (child < 0 || ::waitpid (child, &status, 0) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        {
            std::fprintf (stderr, "bench_link_update: the run %s failed\n", which);
            return 1;
        }
    }
    return 0;
}
