#pragma once

#include "platform/ByteStreamOutput.h"
#include "platform/Pipe.h"
#include "sim/ByteLinkOutlets.h"
#include "sim/SysExByteParser.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

// A MIDI cable for the simulated pedal made of a pipe: the updater's port writes bytes into it,
// and the pedal's end takes them out no faster than a link of a given speed carries them,
// finding the SysEx messages in the byte stream as a real pedal's MIDI input does.
namespace pedalsim
{
// The pedal's end of the link: a thread that reads the pipe and releases each byte only once
// the link could have carried it. Each byte takes 1/rate from the moment the link was free to
// start on it, so a link that stood idle has banked no time.
class ByteLinkReceiver final
{
public:
    using Handler = SysExByteParser::Handler; // called on the receiver's thread
    static constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

    ByteLinkReceiver (std::unique_ptr<pipes::Reader> pipe, double bytesPerSecond, Handler handler,
                      std::shared_ptr<LinkCounters> counters, std::uint64_t closeAfterBytes = never);
    ~ByteLinkReceiver();

    ByteLinkReceiver (const ByteLinkReceiver&) = delete;
    ByteLinkReceiver& operator= (const ByteLinkReceiver&) = delete;

    // The device goes away: the reading end closes, so the updater's next write fails, and
    // whatever was still on its way is lost. Waits for the thread.
    void close();

    // Goes away by itself once that many bytes have crossed (counted from the start).
    void closeAfter (std::uint64_t bytes);

    bool isClosed() const noexcept { return closed.load(); }
    // Closed by close() or closeAfter(), not because the writer closed its end.
    bool wasPulled() const noexcept { return pulled.load(); }

private:
    enum class Wake
    {
        bytes,
        lookAgain,
        end
    };

    void run();
    Wake waitForBytes (bool& waited); // waited: the pipe was empty when the wait began
    bool sleepUntil (std::chrono::steady_clock::time_point when); // false when asked to stop
    void wake();
    void deliver (const std::uint8_t* message, int length);
    void countAbandoned();

    const std::unique_ptr<pipes::Reader> pipe; // read by the thread alone, and closed when it ends
    const double bytesPerSecond;
    Handler handler;
    std::shared_ptr<LinkCounters> counters;
    std::atomic<std::uint64_t> closeAfterBytes;
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> closed { false };
    std::atomic<bool> pulled { false };
    SysExByteParser parser; // the thread's alone
    std::uint64_t abandonedSoFar = 0;
    std::thread thread;
};

// The old way a SysEx reached a sound card on Linux: the whole message handed to the sequencer
// as one event, which the kernel's bridge copies into the card's 4096-byte buffer without
// waiting for room. What does not fit is lost, and the send still reports success.
class SequencerBridgeModelPort final : public MidiOutPort
{
public:
    SequencerBridgeModelPort (std::unique_ptr<OutputByteStream> stream, std::shared_ptr<LinkCounters> counters);

    SendOutcome sendSysEx (const std::uint8_t* body, int bodyLength) override;

private:
    std::unique_ptr<OutputByteStream> stream;
    std::shared_ptr<LinkCounters> counters;
    std::vector<std::uint8_t> message;
};

// Counts what the updater hands to a port, whatever becomes of it.
class CountingMidiOutPort final : public MidiOutPort
{
public:
    CountingMidiOutPort (std::unique_ptr<MidiOutPort> inner, std::shared_ptr<LinkCounters> counters);

    SendOutcome sendSysEx (const std::uint8_t* body, int bodyLength) override;
    PortFailure checkPresence() override { return inner->checkPresence(); }

private:
    std::unique_ptr<MidiOutPort> inner;
    std::shared_ptr<LinkCounters> counters;
};
} // namespace pedalsim
