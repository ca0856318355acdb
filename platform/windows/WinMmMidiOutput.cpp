#include "platform/windows/WinMmMidiOutput.h"

#include "platform/ProcessEnd.h"
#include "protocol/SysExMessages.h"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <utility>

namespace
{
// The driver writes the flags from its own thread.
bool isDone (const MIDIHDR& header)
{
    const auto flags = static_cast<const volatile DWORD&> (header.dwFlags);
    std::atomic_thread_fence (std::memory_order_acquire);
    return (flags & MHDR_DONE) != 0;
}

// A failure that leaves the header with the driver ends the port, whatever the system calls it.
PortFailure headerKept (MMRESULT result)
{
    auto why = winMmFailure (result);
    if (why.kind != PortFailure::Kind::gone)
        why.kind = PortFailure::Kind::notAnswering;
    return why;
}
} // namespace

// Everything the driver thread touches: the device, the header with its bytes, and the call
// in progress. Freed only once that thread has ended and the header is no longer prepared; a
// driver given up on keeps it all for the rest of the process.
struct WinMmMidiOutPort::DriverSide
{
    DriverSide (std::unique_ptr<WinMmOutputDevice> d, PollSleeper& p) : device (std::move (d)), poll (&p) {}

    void run()
    {
        for (;;)
        {
            Call call = Call::none;
            {
                std::unique_lock<std::mutex> guard (lock);
                given.wait (guard, [this] { return quit || next != Call::none; });
                if (quit)
                    return;
                call = std::exchange (next, Call::none);
            }
            const auto answer = make (call);
            const std::lock_guard<std::mutex> guard (lock);
            result = answer;
            returned = true;
            if (poll == nullptr)
                return; // given up on while in the driver: nothing here is the port's any more
            poll->wake();
        }
    }

    MMRESULT make (Call call)
    {
        switch (call)
        {
            case Call::longMessage: return device->sendLongMessage (header);
            case Call::unprepare:   return device->unprepareHeader (header);
            case Call::reset:       return device->reset();
            case Call::close:       return device->close();
            case Call::none:        break;
        }
        return MMSYSERR_ERROR;
    }

    void give (Call call)
    {
        const std::lock_guard<std::mutex> guard (lock);
        next = call;
        returned = false;
        given.notify_one();
    }

    std::optional<MMRESULT> answer()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return returned ? std::optional<MMRESULT> (result) : std::nullopt;
    }

    void stop()
    {
        const std::lock_guard<std::mutex> guard (lock);
        quit = true;
        given.notify_one();
    }

    void letGo()
    {
        const std::lock_guard<std::mutex> guard (lock);
        poll = nullptr;
    }

    std::unique_ptr<WinMmOutputDevice> device;
    MIDIHDR header {};
    std::vector<std::uint8_t> bytes;

    std::mutex lock;
    std::condition_variable given;
    Call next = Call::none;
    bool returned = false;
    MMRESULT result = MMSYSERR_NOERROR;
    bool quit = false;
    PollSleeper* poll; // woken when a call returns; null once the port has let go
};

WinMmMidiOutPort::WinMmMidiOutPort (std::unique_ptr<WinMmOutputDevice> d, std::unique_ptr<PollSleeper> p,
                                    std::function<bool()> abandon, WinMmSendLimits l, std::function<bool()> isListed)
    : poll (std::move (p)), shouldAbandon (std::move (abandon)), limits (l), listed (std::move (isListed)),
      side (std::make_unique<DriverSide> (std::move (d), *poll))
{
    driverThread = std::thread ([s = side.get()] { s->run(); });
}

WinMmMidiOutPort::~WinMmMidiOutPort()
{
    if (side == nullptr)
        return; // given up on: the driver keeps what it has

    // A message left to the driver on an exit request keeps what is left of its own limit: a
    // 4,702-byte packet takes 1.5 s on a 5-pin cable, and a driver still carrying it is working.
    // Closing a port with nothing outstanding sends nothing to the device: no reset.
    windDown (false);
    if (side == nullptr)
        return;
    if (! drive (Call::close, limits.driverCallPolls, false))
        return;

    side->stop();
    driverThread.join();
    if (prepared)
        side.release(); // the driver may still write into them: never freed under it
}

long WinMmMidiOutPort::pollLimitFor (std::size_t messageBytes, const WinMmSendLimits& l)
{
    const auto onCable = static_cast<long long> (messageBytes) * 1000 / std::max (1, l.cableBytesPerSecond);
    return static_cast<long> (std::min<long long> (l.stallLimitPolls + onCable, std::numeric_limits<long>::max()));
}

PortFailure WinMmMidiOutPort::checkPresence()
{
    if (listed == nullptr || listed())
        return {};
    return { PortFailure::Kind::gone, "Windows no longer lists the device (WinMM)" };
}

void WinMmMidiOutPort::lookAgain()
{
    if (failure.kind == PortFailure::Kind::none || failure.kind == PortFailure::Kind::gone)
        return;
    if (auto gone = checkPresence(); gone.kind == PortFailure::Kind::gone)
    {
        if (failure.reason.isNotEmpty())
            gone.reason << "; the driver said: " << failure.reason;
        failure = gone;
    }
}

SendOutcome WinMmMidiOutPort::sendSysEx (const std::uint8_t* body, int bodyLength)
{
    if (failure.endsThePort())
        return { false, failure };
    if (send (body, bodyLength))
        return { true, {} }; // a header the driver kept after it is the next send's failure
    lookAgain();
    return { false, failure };
}

bool WinMmMidiOutPort::send (const std::uint8_t* body, int bodyLength)
{
    failure = {};
    // A message left to the driver on an exit request is taken back first.
    if (! windDown (true))
        return false;

    auto& message = side->bytes;
    sysex::frame (message, body, bodyLength);
    if (message.size() > std::numeric_limits<DWORD>::max())
    {
        failure = { PortFailure::Kind::failed, "the message is too long for one WinMM long message" };
        return false;
    }

    // Prepared here: it only locks the buffer, and the driver thread is idle.
    auto& header = side->header;
    header = {};
    header.lpData = reinterpret_cast<LPSTR> (message.data());
    header.dwBufferLength = static_cast<DWORD> (message.size());
    header.dwBytesRecorded = header.dwBufferLength;
    if (const auto prepare = side->device->prepareHeader (header); prepare != MMSYSERR_NOERROR)
    {
        failure = winMmFailure (prepare);
        return false;
    }
    prepared = true;

    const auto limit = pollLimitFor (message.size(), limits);
    const auto taken = drive (Call::longMessage, limit, true);
    if (! taken)
        return false;
    if (*taken != MMSYSERR_NOERROR)
    {
        failure = winMmFailure (*taken);
        // Before anything more is asked of a device that has gone: each call may take seconds.
        lookAgain();
        windDown (true);
        return false;
    }

    // The class driver has sent it by now; a driver that queues marks it done later.
    switch (awaitHeaderDone (limit, true))
    {
        case Wait::exitRequested:
            return false;
        case Wait::timedOut:
            // Taken back if the driver still answers; the device is stuck either way.
            windDown (true);
            if (! failure.endsThePort())
                failure = { PortFailure::Kind::notAnswering,
                            "the device took nothing for " + juce::String (limit) + " ms" };
            return false;
        case Wait::done:
            break;
    }

    // It has left, whatever the driver says of the header now: its answer is owed.
    unprepareAfterDone (true);
    return true;
}

void WinMmMidiOutPort::give (Call call)
{
    // Cleared first, so that a wake meant for an earlier call does not cut a poll of this one short.
    poll->clearWake();
    pending = call;
    side->give (call);
}

std::optional<MMRESULT> WinMmMidiOutPort::awaitCall (long& polls, bool exitEnds)
{
    const auto call = pending;
    // The limit is in milliseconds from here, however coarse the system's timer.
    poll->startWait();
    for (;; --polls)
    {
        if (const auto answer = side->answer())
        {
            pending = Call::none;
            if (call == Call::longMessage)
                queued = *answer == MMSYSERR_NOERROR;
            if (call == Call::unprepare && *answer == MMSYSERR_NOERROR)
                prepared = queued = false;
            return answer;
        }
        if (polls <= 0)
        {
            static constexpr const char* names[] = { "", "midiOutLongMsg", "midiOutUnprepareHeader", "midiOutReset",
                                                     "midiOutClose" };
            giveUp (juce::String ("the driver did not return from ") + names[static_cast<int> (call)] + " in time");
            return std::nullopt;
        }
        if (exitEnds && exitRequested())
        {
            pendingPolls = polls;
            return std::nullopt;
        }
        poll->sleepOnePoll();
    }
}

std::optional<MMRESULT> WinMmMidiOutPort::drive (Call call, long polls, bool exitEnds)
{
    give (call);
    return awaitCall (polls, exitEnds);
}

WinMmMidiOutPort::Wait WinMmMidiOutPort::awaitHeaderDone (long polls, bool exitEnds)
{
    poll->startWait();
    for (;; --polls)
    {
        if (isDone (side->header))
            return Wait::done;
        if (polls <= 0)
            return Wait::timedOut;
        if (exitEnds && exitRequested())
            return Wait::exitRequested;
        poll->sleepOnePoll();
    }
}

bool WinMmMidiOutPort::unprepareAfterDone (bool exitEnds)
{
    // A driver may still say "still playing" for a moment after it marked the header done.
    for (long retries = limits.unprepareRetryPolls;; --retries)
    {
        const auto answer = drive (Call::unprepare, limits.driverCallPolls, exitEnds);
        if (! answer)
            return false;
        if (*answer == MMSYSERR_NOERROR)
            return true;
        if (*answer != MIDIERR_STILLPLAYING)
        {
            failure = headerKept (*answer);
            return false;
        }
        if (retries <= 0)
        {
            failure = { PortFailure::Kind::notAnswering,
                        "the driver kept the header of a message it had sent for "
                            + juce::String (limits.unprepareRetryPolls) + " ms" };
            return false;
        }
        if (exitEnds && exitRequested())
            return false;
        poll->sleepOnePoll();
    }
}

bool WinMmMidiOutPort::windDown (bool exitEnds)
{
    if (side == nullptr)
        return false;
    if (pending != Call::none && ! awaitCall (pendingPolls, exitEnds))
        return false;
    if (! prepared)
        return true;
    if (failure.endsThePort())
        return false; // the header stays the driver's

    if (queued && ! isDone (side->header))
    {
        // Only now: a reset sends All-Notes-Off and Reset-All-Controllers on every channel.
        if (! drive (Call::reset, limits.driverCallPolls, exitEnds))
            return false;
        switch (awaitHeaderDone (limits.driverCallPolls, exitEnds))
        {
            case Wait::exitRequested:
                return false;
            case Wait::timedOut:
                failure = { PortFailure::Kind::notAnswering, "the driver kept a message after a reset" };
                return false;
            case Wait::done:
                break;
        }
    }
    return unprepareAfterDone (exitEnds);
}

void WinMmMidiOutPort::giveUp (const juce::String& why)
{
    failure = { PortFailure::Kind::notAnswering, why };
    processend::driverThreadLeft();
    side->letGo();
    driverThread.detach();
    side.release(); // deliberately never freed: the driver may still write into the header
}
