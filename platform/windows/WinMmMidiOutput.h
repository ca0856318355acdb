#pragma once

#include "platform/MidiPortLayer.h"
#include "platform/PollSleeper.h"

#include <windows.h>
#include <mmsystem.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// One open WinMM MIDI output, answering as Windows's own USB-MIDI class driver does:
// - a long message goes out with a prepared header; the call returns once the bytes have left,
//   with MHDR_DONE set, and blocks for as long as the device takes nothing (a driver that queues
//   returns at once and sets MHDR_DONE from a thread of its own later);
// - a reset gives every queued header back, marked done (and sends All-Notes-Off and
//   Reset-All-Controllers on all 16 channels); a reset and a close may block as the message does;
// - unprepare says MIDIERR_STILLPLAYING while the header is queued, and may say it for a moment
//   just after MHDR_DONE; close says it while a header is still queued;
// - once the device is unplugged every call answers MMSYSERR_NODRIVER or MIDIERR_NODEVICE; under
//   Windows MIDI Services (Windows 11) it has answered MMSYSERR_ERROR, after seconds.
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
    // A message not gone this many 1 ms polls after a 5-pin cable would have carried it is a
    // stuck device; WinMM shows no progress inside a message, so the limit runs from the moment
    // the message should have gone, not from the last byte seen to leave.
    int stallLimitPolls = 5000;
    int cableBytesPerSecond = 3125;
    // A reset, unprepare or close not returned in this many polls (and a reset that has not
    // handed the header back) is a driver that stopped answering.
    int driverCallPolls = 1000;
    // How long an unprepare that still says MIDIERR_STILLPLAYING after MHDR_DONE is asked again.
    int unprepareRetryPolls = 1000;
};

// What an MMRESULT means for the port, with the system's words for it (midiOutGetErrorTextW).
PortFailure winMmFailure (MMRESULT result);

// A MIDI output port on WinMM: each SysEx goes out whole in one long message and the send
// returns once the driver is done with it. Every driver call that may block runs on the port's
// own driver thread; the sender waits for it in polls, up to the stall limit or the exit
// request, so the update thread never sits inside the driver. A driver that does not return in
// time is given up on for good: its thread, device, header and bytes are left to it, never
// freed while it may still write into them, and the port is reported as not answering.
class WinMmMidiOutPort final : public MidiOutPort
{
public:
    // shouldAbandon: asked on the sending thread between polls (its exit request). The
    // destructor waits for the driver within the limits alone. listed: asks the system's device
    // list whether the port's device is still in it, as the probe saw it (its number and name);
    // none: a device never seen to go.
    WinMmMidiOutPort (std::unique_ptr<WinMmOutputDevice> device, std::unique_ptr<PollSleeper> poll,
                      std::function<bool()> shouldAbandon, WinMmSendLimits limits = {},
                      std::function<bool()> listed = {});
    ~WinMmMidiOutPort() override;

    SendOutcome sendSysEx (const std::uint8_t* body, int bodyLength) override;
    // Not a driver call: the system's list, which the driver thread never blocks.
    PortFailure checkPresence() override;

    // Polls the send may wait for a message of this many bytes before it calls the device stuck.
    static long pollLimitFor (std::size_t messageBytes, const WinMmSendLimits& limits);

private:
    struct DriverSide;
    enum class Call { none, longMessage, unprepare, reset, close };
    enum class Wait { done, exitRequested, timedOut };

    bool send (const std::uint8_t* body, int bodyLength);
    void give (Call call);
    // Waits for the call given, for at most polls polls. nullopt when it did not return: left
    // running on an exit request (a later wind-down waits for it), else the driver given up on.
    std::optional<MMRESULT> awaitCall (long& polls, bool exitEnds);
    std::optional<MMRESULT> drive (Call call, long polls, bool exitEnds);
    Wait awaitHeaderDone (long polls, bool exitEnds);
    bool unprepareAfterDone (bool exitEnds);
    // Takes the header back from the driver (a reset only while it is still queued) and leaves
    // nothing running. False when it could not, or an exit request came first.
    bool windDown (bool exitEnds);
    void giveUp (const juce::String& why);
    bool exitRequested() const { return shouldAbandon != nullptr && shouldAbandon(); }

    // After a failed send: a device the system no longer lists has gone, whatever the code said.
    void lookAgain();

    std::unique_ptr<PollSleeper> poll;
    std::function<bool()> shouldAbandon;
    WinMmSendLimits limits;
    std::function<bool()> listed;
    std::unique_ptr<DriverSide> side; // null once given up on
    std::thread driverThread;

    Call pending = Call::none; // given, not yet seen to return (left on an exit request)
    long pendingPolls = 0;     // what is left of its limit
    bool prepared = false;     // the header is the driver's until unprepared
    bool queued = false;       // a long message was taken with this header
    PortFailure failure;       // of the last send; one that endsThePort() meets every later send

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinMmMidiOutPort)
};

// The system's WinMM output with that device number (its position in the system's list), while
// it still bears that name; no port when it does not, or it cannot be opened (then with the
// system's reason). The port looks for its device by that number and the system's name for it.
OutputOpened openWinMmMidiOutput (unsigned int deviceId, const juce::String& name);

// The system's device behind a WinMM output handle; the thin layer the port above drives.
// Null when midiOutOpen refuses; result holds its answer.
std::unique_ptr<WinMmOutputDevice> openWinMmOutputDevice (unsigned int deviceId, MMRESULT& result);
std::optional<juce::String> winMmOutputName (unsigned int deviceId);
