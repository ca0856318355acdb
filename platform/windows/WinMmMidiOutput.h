#pragma once

#include "platform/MidiPortLayer.h"
#include "platform/PollSleeper.h"

#include <windows.h>
#include <mmsystem.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One open WinMM MIDI output, answering as the driver does: a long message goes out with a
// prepared header; the driver sets MHDR_DONE in that header's flags, from a thread of its own,
// once the last byte has left; unprepare says MIDIERR_STILLPLAYING while the header is queued;
// reset gives every queued header back, marked done; close says MIDIERR_STILLPLAYING while a
// header is still queued, and never waits.
class WinMmOutputDevice
{
public:
    virtual ~WinMmOutputDevice() = default;

    virtual MMRESULT prepareHeader (MIDIHDR& header) = 0;
    virtual MMRESULT sendLongMessage (MIDIHDR& header) = 0;
    virtual MMRESULT unprepareHeader (MIDIHDR& header) = 0;
    virtual MMRESULT reset() = 0;
    virtual MMRESULT close() = 0;
};

struct WinMmSendLimits
{
    // A header not done this many 1 ms polls after a 5-pin cable would have carried the whole
    // message is a stuck device; WinMM shows no progress inside a message, so the limit runs
    // from the moment the message should have gone, not from the last byte seen to leave.
    int stallLimitPolls = 5000;
    int cableBytesPerSecond = 3125;
    // How long a reset may take to hand the header back.
    int resetReturnPolls = 1000;
};

// A MIDI output port on WinMM: each SysEx goes out whole in one long message and the send
// returns once the driver has marked it done. JUCE's own send waits for that mark with no end,
// which would hold the update thread for ever on a device that stops answering: here a stuck
// device or the thread's exit request ends the wait, and a reset takes the message back so
// that closing never blocks.
class WinMmMidiOutPort final : public MidiOutPort
{
public:
    WinMmMidiOutPort (std::unique_ptr<WinMmOutputDevice> device, std::unique_ptr<PollSleeper> poll,
                      std::function<bool()> shouldAbandon, WinMmSendLimits limits = {});
    ~WinMmMidiOutPort() override;

    bool sendSysEx (const std::uint8_t* body, int bodyLength) override;

    // Polls the send may wait for a message of this many bytes before it calls the device stuck.
    static long pollLimitFor (std::size_t messageBytes, const WinMmSendLimits& limits);

private:
    // The header and its bytes stay where the driver was told they are until it gives them back.
    struct InFlight
    {
        MIDIHDR header {};
        std::vector<std::uint8_t> bytes;
    };

    bool waitUntilDone (long polls);
    void takeBack();

    std::unique_ptr<WinMmOutputDevice> device;
    std::unique_ptr<PollSleeper> poll;
    std::function<bool()> shouldAbandon;
    WinMmSendLimits limits;
    std::unique_ptr<InFlight> inFlight;
    bool headerWithDriver = false; // a reset did not give it back: the port is of no further use

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinMmMidiOutPort)
};

// The system's WinMM output with that device number (its position in the system's list), while
// it still bears that name; null when it does not, or it cannot be opened.
std::unique_ptr<MidiOutPort> openWinMmMidiOutput (unsigned int deviceId, const juce::String& name);

// The system's device behind a WinMM output handle; the thin layer the port above drives.
std::unique_ptr<WinMmOutputDevice> openWinMmOutputDevice (unsigned int deviceId);
std::optional<juce::String> winMmOutputName (unsigned int deviceId);
