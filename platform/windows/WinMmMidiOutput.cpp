#include "platform/windows/WinMmMidiOutput.h"

#include "protocol/SysExMessages.h"

#include <atomic>
#include <limits>

namespace
{
// The driver writes the flags from its own thread.
bool isDone (const MIDIHDR& header)
{
    const auto flags = static_cast<const volatile DWORD&> (header.dwFlags);
    std::atomic_thread_fence (std::memory_order_acquire);
    return (flags & MHDR_DONE) != 0;
}
} // namespace

WinMmMidiOutPort::WinMmMidiOutPort (std::unique_ptr<WinMmOutputDevice> d, std::unique_ptr<PollSleeper> p,
                                    std::function<bool()> abandon, WinMmSendLimits l)
    : device (std::move (d)), poll (std::move (p)), shouldAbandon (std::move (abandon)), limits (l),
      inFlight (std::make_unique<InFlight>())
{
}

WinMmMidiOutPort::~WinMmMidiOutPort()
{
    device->reset();
    if (device->close() != MMSYSERR_NOERROR && headerWithDriver)
        inFlight.release(); // the driver may still write into them: never freed under it
}

long WinMmMidiOutPort::pollLimitFor (std::size_t messageBytes, const WinMmSendLimits& l)
{
    const auto onCable = static_cast<long long> (messageBytes) * 1000 / std::max (1, l.cableBytesPerSecond);
    return static_cast<long> (std::min<long long> (l.stallLimitPolls + onCable, std::numeric_limits<long>::max()));
}

bool WinMmMidiOutPort::sendSysEx (const std::uint8_t* body, int bodyLength)
{
    if (headerWithDriver)
        return false;

    auto& message = inFlight->bytes;
    sysex::frame (message, body, bodyLength);
    if (message.size() > std::numeric_limits<DWORD>::max())
        return false;

    auto& header = inFlight->header;
    header = {};
    header.lpData = reinterpret_cast<LPSTR> (message.data());
    header.dwBufferLength = static_cast<DWORD> (message.size());
    header.dwBytesRecorded = header.dwBufferLength;
    if (device->prepareHeader (header) != MMSYSERR_NOERROR)
        return false;
    if (device->sendLongMessage (header) != MMSYSERR_NOERROR)
    {
        device->unprepareHeader (header);
        return false;
    }

    if (! waitUntilDone (pollLimitFor (message.size(), limits)))
    {
        takeBack();
        return false;
    }
    return device->unprepareHeader (header) == MMSYSERR_NOERROR;
}

bool WinMmMidiOutPort::waitUntilDone (long polls)
{
    for (long waited = 0; ! isDone (inFlight->header); ++waited)
    {
        if (waited >= polls || (shouldAbandon != nullptr && shouldAbandon()))
            return false;
        poll->sleepOnePoll();
    }
    return true;
}

// The rest of a message given up on is of no use to the pedal: the reset ends it and hands the
// header back, so the next message and the close find nothing queued.
void WinMmMidiOutPort::takeBack()
{
    device->reset();
    for (int waited = 0; ! isDone (inFlight->header); ++waited)
    {
        if (waited >= limits.resetReturnPolls)
        {
            headerWithDriver = true;
            return;
        }
        poll->sleepOnePoll();
    }
    device->unprepareHeader (inFlight->header);
}
