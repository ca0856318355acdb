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

std::unique_ptr<WinMmOutputDevice> openWinMmOutputDevice (unsigned int deviceId)
{
    HMIDIOUT handle = nullptr;
    if (midiOutOpen (&handle, deviceId, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR || handle == nullptr)
        return {};
    return std::make_unique<SystemWinMmOutput> (handle);
}

std::optional<juce::String> winMmOutputName (unsigned int deviceId)
{
    MIDIOUTCAPSW caps {};
    if (midiOutGetDevCapsW (deviceId, &caps, sizeof (caps)) != MMSYSERR_NOERROR)
        return std::nullopt;
    caps.szPname[MAXPNAMELEN - 1] = 0; // a driver's name is not trusted to end
    return juce::String (caps.szPname);
}

std::unique_ptr<MidiOutPort> openWinMmMidiOutput (unsigned int deviceId, const juce::String& name)
{
    // JUCE lists the system's names in the system's order and numbers repeated ones ("Name-2").
    const auto systemName = winMmOutputName (deviceId);
    if (! systemName || ! (name == *systemName || name.startsWith (*systemName + "-")))
        return {};
    auto device = openWinMmOutputDevice (deviceId);
    if (device == nullptr)
        return {};
    // Whatever JUCE thread sends (the update thread) is the one whose exit request counts.
    return std::make_unique<WinMmMidiOutPort> (std::move (device), std::make_unique<MillisecondPollSleeper>(),
                                               [] { return juce::Thread::currentThreadShouldExit(); });
}
