/*
 * Holds one raw MIDI device open in both directions. A thread of its own reads the input and
 * passes each chunk to the callback, while write sends on the calling thread. The two sides share
 * only atomics: the stop flag, the flag for a device that has gone, and the byte counts. The
 * destructor relies on its order: stop the thread, join it, then close the handles.
 */
#include "platform/RawMidiEndpoint.h"

#include "platform/linux/RawMidiOutput.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr int pollSliceMs = 100;        // how soon the reading thread notices it should end
constexpr int writeBoundMs = 2000;      // an answer the cable takes no longer than this is dropped
constexpr std::size_t readChunk = 65536;

class AlsaRawMidiEndpoint final : public RawMidiEndpoint
{
public:
    AlsaRawMidiEndpoint (snd_rawmidi_t* in, snd_rawmidi_t* out, Received r)
        : input (in), output (out), received (std::move (r))
    {
        // Started in the body, when the members that run uses are already set. The callback may
        // therefore be called before the constructor has returned.
        reader = std::thread ([this] { run(); });
    }

    ~AlsaRawMidiEndpoint() override
    {
        stopping.store (true);
        // After the join nothing reads `input`, so it can be closed. The wait lasts up to a poll
        // slice plus any callback still running; the callback must not destroy the endpoint, as
        // the thread would then join itself.
        reader.join();
        // A device that has gone still drains in its close for up to 10 s (the kernel's release):
        // drop what is left, and end that wait if it comes anyway.
        snd_rawmidi_drop (output);
        closeEndingKernelWaits ([this] {
            snd_rawmidi_close (output);
            snd_rawmidi_close (input);
        });
    }

    bool write (const std::uint8_t* data, std::size_t size) override
    {
        // One deadline for the whole message, not for each part. It is checked only when the
        // device takes nothing, so a write that keeps moving is not cut off.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (writeBoundMs);
        while (size > 0)
        {
            const auto written = snd_rawmidi_write (output, data, size);
            if (written > 0)
            {
                // The device may take only part: of 300 bytes with 100 taken, the next round
                // offers the remaining 200.
                data += written;
                size -= static_cast<std::size_t> (written);
                continue;
            }
            if (written != -EAGAIN && written != -EINTR)
                return false;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // A slice that passes without room is no failure; the loop tries again until the
            // deadline. On false, part of the message may already have gone out.
            if (! waitFor (output, POLLOUT, pollSliceMs))
                return false;
        }
        return true;
    }

    bool gone() const override { return deviceGone.load(); }
    std::uint64_t bytesReceived() const override { return receivedBytes.load(); }

    std::uint64_t bytesLostBeforeRead() const override { return lostBytes.load(); }

private:
    // False when the device reports an error (it has gone).
    static bool waitFor (snd_rawmidi_t* handle, short events, int timeoutMs)
    {
        std::vector<pollfd> fds (static_cast<std::size_t> (snd_rawmidi_poll_descriptors_count (handle)));
        const int count = snd_rawmidi_poll_descriptors (handle, fds.data(), static_cast<unsigned int> (fds.size()));
        // alsa-lib fills in its own events; they are replaced by the direction the caller waits
        // for.
        for (int i = 0; i < count; ++i)
            fds[static_cast<std::size_t> (i)].events = events;
        // A signal that interrupts the poll says nothing about the device, so the caller just
        // tries again.
        if (poll (fds.data(), static_cast<nfds_t> (count), timeoutMs) < 0)
            return errno == EINTR;
        unsigned short revents = 0;
        if (snd_rawmidi_poll_descriptors_revents (handle, fds.data(), static_cast<unsigned int> (count), &revents) < 0)
            return false;
        // True also after a timeout: it means no error, not that the device is ready.
        return (revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    }

    // The kernel's count restarts from zero each time it is asked: only this thread asks.
    void countLost()
    {
        snd_rawmidi_status_t* status = nullptr;
        snd_rawmidi_status_alloca (&status);
        if (snd_rawmidi_status (input, status) >= 0)
            lostBytes.fetch_add (snd_rawmidi_status_get_xruns (status));
    }

    void run()
    {
        std::vector<std::uint8_t> chunk (readChunk);
        while (! stopping.load())
        {
            const auto got = snd_rawmidi_read (input, chunk.data(), chunk.size());
            if (got > 0)
            {
                // Both counts are updated before the callback, so it sees totals that include its
                // own chunk.
                receivedBytes.fetch_add (static_cast<std::uint64_t> (got));
                countLost();
                received (chunk.data(), static_cast<std::size_t> (got));
                // Reads again without polling while data keeps coming; the stop flag is still
                // looked at between chunks.
                continue;
            }
            countLost();
            // An empty read, -EAGAIN or -EINTR leads to a wait of one slice; any other error, or
            // one met while waiting, ends the thread for good. The handles stay open until the
            // destructor.
            if ((got < 0 && got != -EAGAIN && got != -EINTR) || ! waitFor (input, POLLIN, pollSliceMs))
            {
                deviceGone.store (true);
                return;
            }
        }
    }

    snd_rawmidi_t* input;
    snd_rawmidi_t* output;
    Received received;
    std::atomic<bool> stopping { false };
    std::atomic<bool> deviceGone { false };
    std::atomic<std::uint64_t> receivedBytes { 0 };
    std::atomic<std::uint64_t> lostBytes { 0 };
    std::thread reader;
};

std::string systemWords (int error) { return snd_strerror (error); }
} // namespace

std::unique_ptr<RawMidiEndpoint> openRawMidiEndpoint (const std::string& device, std::size_t inputBufferBytes,
                                                      RawMidiEndpoint::Received received, std::string& error)
{
    snd_rawmidi_t* input = nullptr;
    snd_rawmidi_t* output = nullptr;
    // One call opens both directions, so either both handles exist or neither needs closing.
    if (const int e = snd_rawmidi_open (&input, &output, device.c_str(), SND_RAWMIDI_NONBLOCK); e < 0)
    {
        error = systemWords (e);
        return nullptr;
    }
    snd_rawmidi_params_t* params = nullptr;
    snd_rawmidi_params_alloca (&params);
    int e = snd_rawmidi_params_current (input, params);
    // This changes only the parameter block; the snd_rawmidi_params call after it applies it to
    // the device. Each step runs only if the one before succeeded, so `e` keeps the first error.
    if (e >= 0)
        e = snd_rawmidi_params_set_buffer_size (input, params, inputBufferBytes);
    if (e >= 0)
        e = snd_rawmidi_params (input, params);
    if (e < 0)
    {
        error = "the input's buffer could not be made " + std::to_string (inputBufferBytes) + " bytes ("
              + systemWords (e) + ")";
        // No endpoint owns the handles yet, so both are closed here.
        snd_rawmidi_close (output);
        snd_rawmidi_close (input);
        return nullptr;
    }
    // Reading starts with this construction, so the buffer had to be set before it. The endpoint
    // now owns both handles.
    return std::make_unique<AlsaRawMidiEndpoint> (input, output, std::move (received));
}
