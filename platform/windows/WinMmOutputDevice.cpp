#include "platform/windows/WinMmMidiOutput.h"

namespace
{
class SystemWinMmOutput final : public WinMmOutputDevice
{
public:
    explicit SystemWinMmOutput (HMIDIOUT h) : handle (h) {}

    MMRESULT prepareHeader (MIDIHDR& h) override { return midiOutPrepareHeader (handle, &h, sizeof (h)); }
    MMRESULT sendLongMessage (MIDIHDR& h) override { return midiOutLongMsg (handle, &h, sizeof (h)); }
    MMRESULT unprepareHeader (MIDIHDR& h) override { return midiOutUnprepareHeader (handle, &h, sizeof (h)); }
    MMRESULT reset() override { return midiOutReset (handle); }
    MMRESULT close() override { return midiOutClose (handle); }

private:
    HMIDIOUT handle;
};
} // namespace

std::unique_ptr<WinMmOutputDevice> openWinMmOutputDevice (unsigned int deviceId, MMRESULT& result)
{
    HMIDIOUT handle = nullptr;
    result = midiOutOpen (&handle, deviceId, 0, 0, CALLBACK_NULL);
    if (result == MMSYSERR_NOERROR && handle == nullptr)
        result = MMSYSERR_ERROR;
    if (result != MMSYSERR_NOERROR)
        return {};
    return std::make_unique<SystemWinMmOutput> (handle);
}

PortFailure winMmFailure (MMRESULT result)
{
    using Kind = PortFailure::Kind;
    PortFailure failure;
    switch (result)
    {
        case MMSYSERR_NOERROR:    return failure;
        case MMSYSERR_NODRIVER:
        case MIDIERR_NODEVICE:
        case MMSYSERR_BADDEVICEID: failure.kind = Kind::gone; break;
        case MMSYSERR_ALLOCATED:  failure.kind = Kind::busy; break;
        default:                  failure.kind = Kind::failed; break;
    }

    wchar_t text[MAXERRORLENGTH] = {};
    if (midiOutGetErrorTextW (result, text, MAXERRORLENGTH) == MMSYSERR_NOERROR)
    {
        text[MAXERRORLENGTH - 1] = 0; // a system's text is not trusted to end
        failure.reason = juce::String (text).replaceCharacters ("\r\n\t", "   ").trim();
    }
    failure.reason << (failure.reason.isEmpty() ? "" : " ") << "(MMRESULT " << static_cast<int> (result) << ")";
    return failure;
}

std::optional<juce::String> winMmOutputName (unsigned int deviceId)
{
    MIDIOUTCAPSW caps {};
    if (midiOutGetDevCapsW (deviceId, &caps, sizeof (caps)) != MMSYSERR_NOERROR)
        return std::nullopt;
    caps.szPname[MAXPNAMELEN - 1] = 0; // a driver's name is not trusted to end
    return juce::String (caps.szPname);
}

OutputOpened openWinMmMidiOutput (unsigned int deviceId, const juce::String& name)
{
    // JUCE lists the system's names in the system's order and numbers repeated ones ("Name-2").
    const auto systemName = winMmOutputName (deviceId);
    if (! systemName || ! (name == *systemName || name.startsWith (*systemName + "-")))
        return {};
    MMRESULT result = MMSYSERR_NOERROR;
    auto device = openWinMmOutputDevice (deviceId, result);
    if (device == nullptr)
        return { nullptr, winMmFailure (result) };
    // Whatever JUCE thread sends (the update thread) is the one whose exit request counts.
    // The device is still there while the system lists it at the same number with the same name
    // (a device unplugged shifts the numbers of those after it). Asked on the update thread,
    // not the driver's: it reads winmm's device list and calls nothing of the device's driver,
    // so an unplugged device that makes each of its own calls take seconds does not stall it.
    // Right after a device arrives or leaves, winmm rebuilds that list on the next call, which
    // can take a moment; a wait's polls are then only late, never skipped.
    auto stillListed = [deviceId, listedName = *systemName] {
        return deviceId < midiOutGetNumDevs() && winMmOutputName (deviceId) == listedName;
    };
    return { std::make_unique<WinMmMidiOutPort> (std::move (device), std::make_unique<MillisecondPollSleeper>(),
                                                 [] { return juce::Thread::currentThreadShouldExit(); },
                                                 WinMmSendLimits {}, std::move (stillListed)),
             {} };
}
