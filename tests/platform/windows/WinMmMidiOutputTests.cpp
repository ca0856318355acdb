// The WinMM output through a device that answers as Windows's in-box USB-MIDI class driver does
// (WinMmMidiOutput.h): a long message that returns only once the device has taken it, a reset
// and a close that may block, an unprepare that still says "playing" just after done, every
// call failing with MMSYSERR_NODRIVER once unplugged. The driver's clock moves one 1 ms tick per
// poll of the port, and a poll returns only once the driver thread has settled (blocked in the
// device, or back with its answer), so every wait is counted exactly and no assertion races it.

#include "platform/ProcessEnd.h"
#include "platform/windows/WinMmMidiOutput.h"
#include "tests/support/ModelPollTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

namespace
{
constexpr int never = -1;
using Bytes = std::vector<std::uint8_t>;

struct DriverModel
{
    // How the driver behaves.
    bool sendsInCall = true;        // the class driver: midiOutLongMsg returns once the bytes have left
    int ticksToSend = 0;            // never: the device takes nothing
    int resetTicks = 0;             // how long a reset blocks (never: for good)
    int closeTicks = 0;
    bool resetReturnsHeaders = true;
    int stillPlayingAfterDone = 0;  // unprepare's MIDIERR_STILLPLAYING answers after MHDR_DONE
    int unplugAtTick = never;
    // What an unplugged device answers (Windows MIDI Services: MMSYSERR_ERROR), and how long
    // each call to it takes to fail (there: seconds).
    MMRESULT unpluggedAnswer = MMSYSERR_NODRIVER;
    int unpluggedCallTicks = 0;
    bool staysListed = false; // the system still lists a device that no longer answers
    MMRESULT prepareResult = MMSYSERR_NOERROR;

    // What happened.
    std::vector<Bytes> messagesSent;
    std::vector<std::string> calls;
    int polls = 0;
    bool deviceDestroyed = false;

    std::mutex lock;
    std::condition_variable changed;
    MIDIHDR* queued = nullptr;
    int doneAtTick = 0;
    bool blocked = false;
    int releaseAtTick = 0;
    bool unplugged = false;
    bool releasedForGood = false;
    bool awaitingCall = false; // the port has given its driver thread a call that has not returned
    bool portPolling = false;  // the port is inside a poll: only then does a driver call return

    // Under the lock, on the driver thread: a call returns only while the port polls, so the
    // port never finds an answer that came between its look and its poll, and every wait is
    // counted the same whichever thread runs first.
    void returnWithinAPoll (std::unique_lock<std::mutex>& guard)
    {
        changed.wait (guard, [this] { return portPolling || releasedForGood; });
    }

    // Under the lock, on the driver thread: blocks the call for that many ticks.
    MMRESULT block (std::unique_lock<std::mutex>& guard, int ticks)
    {
        if (ticks != 0 && ! releasedForGood)
        {
            releaseAtTick = ticks == never ? INT_MAX : polls + ticks;
            blocked = true;
            changed.notify_all();
            changed.wait (guard, [this] { return ! blocked; });
        }
        return unplugged ? unpluggedAnswer : MMSYSERR_NOERROR;
    }

    // Under the lock, on the driver thread: a call to a device that has gone.
    MMRESULT failUnplugged (std::unique_lock<std::mutex>& guard)
    {
        block (guard, unpluggedCallTicks);
        return unpluggedAnswer;
    }

    // The system's device list: a device unplugged is no longer in it.
    bool listed()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return ! unplugged || staysListed;
    }

    void tick()
    {
        ++polls;
        if (! unplugged && polls == unplugAtTick)
        {
            unplugged = true;
            // A call blocked in the device fails once the driver sees the device gone.
            if (blocked)
                releaseAtTick = std::min (releaseAtTick, polls + unpluggedCallTicks);
        }
        if (queued != nullptr && ! sendsInCall && ticksToSend != never && polls >= doneAtTick)
            sent (*queued);
        if (blocked && polls >= releaseAtTick)
            blocked = false;
        changed.notify_all();
    }

    void sent (MIDIHDR& h)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*> (h.lpData);
        messagesSent.emplace_back (bytes, bytes + h.dwBufferLength);
        markDone (h);
    }

    void markDone (MIDIHDR& h)
    {
        h.dwFlags = (h.dwFlags & ~static_cast<DWORD> (MHDR_INQUEUE)) | MHDR_DONE;
        if (queued == &h)
            queued = nullptr;
    }

    // A thread left blocked in a driver given up on ends, so no test leaves one behind.
    void releaseForGood()
    {
        const std::lock_guard<std::mutex> guard (lock);
        releasedForGood = true;
        blocked = false;
        changed.notify_all();
    }
};

class ModelDevice final : public WinMmOutputDevice
{
public:
    explicit ModelDevice (std::shared_ptr<DriverModel> m) : model (std::move (m)) {}

    ~ModelDevice() override
    {
        const std::lock_guard<std::mutex> guard (model->lock);
        model->deviceDestroyed = true;
    }

    MMRESULT prepareHeader (MIDIHDR& h) override
    {
        const std::lock_guard<std::mutex> guard (model->lock);
        model->calls.push_back ("prepare");
        if (model->unplugged)
            return model->unpluggedAnswer;
        if (h.lpData == nullptr || h.dwBufferLength == 0)
            return MMSYSERR_INVALPARAM;
        if (model->prepareResult == MMSYSERR_NOERROR)
            h.dwFlags |= MHDR_PREPARED;
        return model->prepareResult;
    }

    MMRESULT sendLongMessage (MIDIHDR& h) override
    {
        std::unique_lock<std::mutex> guard (model->lock);
        const auto r = longMessage (guard, h);
        model->returnWithinAPoll (guard);
        return r;
    }

    MMRESULT longMessage (std::unique_lock<std::mutex>& guard, MIDIHDR& h)
    {
        model->calls.push_back ("long");
        if (model->unplugged)
            return model->failUnplugged (guard);
        if ((h.dwFlags & MHDR_PREPARED) == 0)
            return MIDIERR_UNPREPARED;
        if (model->queued != nullptr)
            return MIDIERR_NOTREADY;
        h.dwFlags = (h.dwFlags & ~static_cast<DWORD> (MHDR_DONE)) | MHDR_INQUEUE;
        model->queued = &h;
        if (model->sendsInCall)
        {
            if (const auto r = model->block (guard, model->ticksToSend); r != MMSYSERR_NOERROR)
            {
                model->markDone (h); // cut short: the rest never left
                return r;
            }
            model->sent (h);
            return MMSYSERR_NOERROR;
        }
        model->doneAtTick = model->polls + model->ticksToSend;
        if (model->ticksToSend == 0)
            model->sent (h); // a driver may finish before the call returns
        return MMSYSERR_NOERROR;
    }

    MMRESULT unprepareHeader (MIDIHDR& h) override
    {
        std::unique_lock<std::mutex> guard (model->lock);
        const auto r = unprepare (h);
        model->returnWithinAPoll (guard);
        return r;
    }

    MMRESULT unprepare (MIDIHDR& h)
    {
        model->calls.push_back ("unprepare");
        if (model->unplugged)
            return model->unpluggedAnswer;
        if (model->queued == &h)
            return MIDIERR_STILLPLAYING;
        if (model->stillPlayingAfterDone > 0)
        {
            --model->stillPlayingAfterDone;
            return MIDIERR_STILLPLAYING;
        }
        h.dwFlags &= ~static_cast<DWORD> (MHDR_PREPARED);
        return MMSYSERR_NOERROR;
    }

    MMRESULT reset() override
    {
        std::unique_lock<std::mutex> guard (model->lock);
        model->calls.push_back ("reset");
        if (model->unplugged)
        {
            const auto r = model->failUnplugged (guard);
            model->returnWithinAPoll (guard);
            return r;
        }
        const auto r = model->block (guard, model->resetTicks);
        if (model->queued != nullptr && model->resetReturnsHeaders)
            model->markDone (*model->queued);
        model->returnWithinAPoll (guard);
        return r;
    }

    MMRESULT close() override
    {
        std::unique_lock<std::mutex> guard (model->lock);
        model->calls.push_back ("close");
        auto r = model->unplugged ? model->failUnplugged (guard) : model->block (guard, model->closeTicks);
        if (r == MMSYSERR_NOERROR && model->queued != nullptr)
            r = MIDIERR_STILLPLAYING;
        model->returnWithinAPoll (guard);
        return r;
    }

private:
    std::shared_ptr<DriverModel> model;
};

// One poll: one tick of the driver's clock, taken only once the driver thread has settled.
class TickingPoll final : public PollSleeper
{
public:
    explicit TickingPoll (std::shared_ptr<DriverModel> m) : model (std::move (m)) {}

    void sleepOnePoll() override
    {
        std::unique_lock<std::mutex> guard (model->lock);
        model->portPolling = true;
        model->changed.notify_all();
        poll (guard);
        model->portPolling = false;
    }

    void poll (std::unique_lock<std::mutex>& guard)
    {
        if (model->awaitingCall)
        {
            settle (guard);
            if (! model->awaitingCall)
                return; // the call came back: the poll ends early, as a woken one does
        }
        model->tick();
        settle (guard); // what this tick let go has answered before the port looks
    }

    void wake() override
    {
        const std::lock_guard<std::mutex> guard (model->lock);
        model->awaitingCall = false;
        model->changed.notify_all();
    }

    void clearWake() override
    {
        const std::lock_guard<std::mutex> guard (model->lock);
        model->awaitingCall = true;
    }

private:
    void settle (std::unique_lock<std::mutex>& guard)
    {
        if (! model->changed.wait_for (guard, std::chrono::seconds (60),
                                       [this] { return ! model->awaitingCall || model->blocked; }))
            ADD_FAILURE() << "the driver thread neither returned nor blocked";
    }

    std::shared_ptr<DriverModel> model;
};

struct Fixture
{
    explicit Fixture (int exitAfterPolls = never) { open (std::make_unique<TickingPoll> (model), exitAfterPolls); }

    // Any other poll: the driver's clock then stands still, so only a driver that answers at
    // once or never behaves as it would.
    explicit Fixture (std::unique_ptr<PollSleeper> poll) { open (std::move (poll), never); }

    void open (std::unique_ptr<PollSleeper> poll, int exitAfterPolls)
    {
        auto m = model;
        port = std::make_unique<WinMmMidiOutPort> (std::make_unique<ModelDevice> (model), std::move (poll),
                                                   [m, exitAfterPolls] {
                                                       const std::lock_guard<std::mutex> guard (m->lock);
                                                       return exitAfterPolls != never && m->polls >= exitAfterPolls;
                                                   },
                                                   WinMmSendLimits {}, [m] { return m->listed(); });
    }

    ~Fixture()
    {
        port.reset();
        model->releaseForGood();
    }

    SendOutcome send (int bodyLength)
    {
        // Never a null pointer, even for an empty body.
        Bytes body (static_cast<std::size_t> (bodyLength) + 1);
        std::iota (body.begin(), body.end(), std::uint8_t { 0 });
        for (auto& b : body)
            b &= 0x7f;
        lastBody.assign (body.begin(), body.begin() + bodyLength);
        return port->sendSysEx (body.data(), bodyLength);
    }

    Bytes framedLastBody() const
    {
        Bytes framed { 0xF0 };
        framed.insert (framed.end(), lastBody.begin(), lastBody.end());
        framed.push_back (0xF7);
        return framed;
    }

    // Read once the driver thread is idle or gone.
    std::vector<std::string> calls()
    {
        const std::lock_guard<std::mutex> guard (model->lock);
        return model->calls;
    }
    int polls()
    {
        const std::lock_guard<std::mutex> guard (model->lock);
        return model->polls;
    }
    bool deviceDestroyed()
    {
        const std::lock_guard<std::mutex> guard (model->lock);
        return model->deviceDestroyed;
    }

    std::shared_ptr<DriverModel> model = std::make_shared<DriverModel>();
    std::unique_ptr<WinMmMidiOutPort> port;
    Bytes lastBody;
};

using Calls = std::vector<std::string>;
using Kind = PortFailure::Kind;

// 5000 polls after a 3125 bytes/s cable would have carried the message.
constexpr int limitFor12Bytes = 5000 + 3;       // 12 * 1000 / 3125
constexpr int limitFor4702Bytes = 5000 + 1504;  // 4702 * 1000 / 3125
constexpr int driverCallPolls = WinMmSendLimits {}.driverCallPolls;
constexpr int unprepareRetryPolls = WinMmSendLimits {}.unprepareRetryPolls;
} // namespace

TEST (WinMmOutput, TheStallLimitRunsFromWhenACableWouldHaveCarriedTheMessage)
{
    EXPECT_EQ (WinMmMidiOutPort::pollLimitFor (12, {}), limitFor12Bytes);
    EXPECT_EQ (WinMmMidiOutPort::pollLimitFor (4702, {}), limitFor4702Bytes);
}

TEST (WinMmOutput, AMessageLeavesWholeTheSendReturnsOnceItHasAndTheCloseSendsNoReset)
{
    struct Case
    {
        bool sendsInCall;
        int bodyLength, ticksToSend, stillPlaying;
    };
    for (const auto c : { Case { true, 10, 0, 0 }, Case { true, 10, 1, 0 }, Case { true, 4700, 1505, 0 },
                          Case { true, 4700, limitFor4702Bytes, 0 }, Case { true, 0, 2, 0 }, Case { true, 10, 3, 2 },
                          Case { true, 10, 0, unprepareRetryPolls }, Case { false, 10, 0, 0 }, Case { false, 4700, 1505, 0 },
                          Case { false, 4700, limitFor4702Bytes, 0 }, Case { false, 10, 4, 5 } })
    {
        SCOPED_TRACE (std::string (c.sendsInCall ? "in call" : "queued") + ", body " + std::to_string (c.bodyLength)
                      + ", ticks " + std::to_string (c.ticksToSend) + ", still playing " + std::to_string (c.stillPlaying));
        Fixture f;
        f.model->sendsInCall = c.sendsInCall;
        f.model->ticksToSend = c.ticksToSend;
        f.model->stillPlayingAfterDone = c.stillPlaying;
        const auto sent = f.send (c.bodyLength);
        ASSERT_TRUE (sent.left);
        // Each "still playing" costs one poll before the unprepare is asked again.
        EXPECT_EQ (f.polls(), c.ticksToSend + c.stillPlaying);
        ASSERT_EQ (f.model->messagesSent.size(), 1u);
        EXPECT_EQ (f.model->messagesSent[0], f.framedLastBody());
        Calls expected { "prepare", "long" };
        expected.insert (expected.end(), static_cast<std::size_t> (c.stillPlaying) + 1, "unprepare");
        EXPECT_EQ (f.calls(), expected);
        EXPECT_EQ (sent.failure.kind, Kind::none);

        f.port.reset();
        expected.push_back ("close");
        EXPECT_EQ (f.calls(), expected) << "no reset for a port with nothing outstanding";
        EXPECT_TRUE (f.deviceDestroyed());
    }
}

TEST (WinMmOutput, APortOpenedAndClosedWithNothingSentOnlyClosesTheDevice)
{
    Fixture f;
    f.port.reset();
    EXPECT_EQ (f.calls(), Calls { "close" });
    EXPECT_EQ (f.polls(), 0);
    EXPECT_TRUE (f.deviceDestroyed());
}

// A driver that stops answering ends the send within its limit, every time on the sending
// thread's own count; the port is then of no further use, and whatever the driver may still
// write into is never freed.
TEST (WinMmOutput, AStalledDriverEndsTheSendWithinItsLimitAndKeepsItsHeader)
{
    struct Case
    {
        const char* name;
        bool sendsInCall;
        int ticksToSend, resetTicks;
        bool resetReturnsHeaders;
        int polls;
        Calls calls;
        bool freedAtClose;
    };
    const Case cases[] = {
        { "a long message the device never takes", true, never, 0, true, limitFor4702Bytes, { "prepare", "long" }, false },
        { "a queued message never done, taken back by a reset", false, never, 0, true, limitFor4702Bytes,
          { "prepare", "long", "reset", "unprepare" }, true },
        { "a queued message never done, and a reset that blocks", false, never, never, true,
          limitFor4702Bytes + driverCallPolls, { "prepare", "long", "reset" }, false },
        { "a queued message never done, and a reset that keeps it", false, never, 0, false,
          limitFor4702Bytes + driverCallPolls, { "prepare", "long", "reset" }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        f.model->sendsInCall = c.sendsInCall;
        f.model->ticksToSend = c.ticksToSend;
        f.model->resetTicks = c.resetTicks;
        f.model->resetReturnsHeaders = c.resetReturnsHeaders;

        const auto sent = f.send (4700);
        EXPECT_FALSE (sent.left);
        EXPECT_EQ (f.polls(), c.polls);
        EXPECT_EQ (sent.failure.kind, Kind::notAnswering);
        EXPECT_FALSE (sent.failure.reason.isEmpty());
        EXPECT_EQ (f.calls(), c.calls);

        // Given up on for good: no further call reaches the driver, and nothing waits.
        const auto again = f.send (10);
        EXPECT_FALSE (again.left);
        EXPECT_EQ (again.failure.kind, Kind::notAnswering);
        EXPECT_EQ (f.calls(), c.calls);
        EXPECT_EQ (f.polls(), c.polls);

        f.port.reset();
        EXPECT_LE (f.polls(), c.polls + driverCallPolls);
        // The device, the header and its bytes live and die together.
        EXPECT_EQ (f.deviceDestroyed(), c.freedAtClose);
    }
}

// The limit is milliseconds of the system's clock, not polls: on a timer Windows has coarsened
// to its 15.6 ms tick, a driver that never takes the message is given up on after the stall
// limit's 6.5 s, not after 6504 ticks (101 s). The driver never answers, so when its thread
// runs cannot change what the port sees.
TEST (WinMmOutput, AStalledDriverIsGivenUpOnInTheLimitsMillisecondsOnACoarseTimer)
{
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    auto timer = std::make_unique<ModelPollTimer> (ModelPollTimer::coarse());
    auto& clock = *timer;
    Fixture f (std::make_unique<MillisecondPollSleeper> (std::move (timer)));
    f.model->ticksToSend = never;

    const auto start = clock.now();
    const auto sent = f.send (4700);
    const auto tookUs = std::chrono::duration_cast<microseconds> (clock.now() - start).count();
    EXPECT_FALSE (sent.left);
    EXPECT_EQ (sent.failure.kind, Kind::notAnswering);
    const auto limitUs = std::chrono::duration_cast<microseconds> (milliseconds (limitFor4702Bytes)).count();
    EXPECT_GE (tookUs, limitUs);
    EXPECT_LE (tookUs, limitUs + 15600); // the last wait may end a tick late
}

TEST (WinMmOutput, ACloseThatBlocksIsGivenUpOnWithinItsLimit)
{
    Fixture f;
    f.model->closeTicks = never;
    ASSERT_TRUE (f.send (10).left);
    f.port.reset(); // returns: nothing waits for the driver for good
    EXPECT_EQ (f.polls(), driverCallPolls);
    EXPECT_EQ (f.calls(), (Calls { "prepare", "long", "unprepare", "close" }));
    EXPECT_FALSE (f.deviceDestroyed());
}

TEST (WinMmOutput, AHeaderTheDriverKeepsAfterItWasSentCountsAsSentButEndsThePort)
{
    Fixture f;
    f.model->stillPlayingAfterDone = unprepareRetryPolls + 1;
    EXPECT_TRUE (f.send (10).left) << "it left: its answer is owed";
    EXPECT_EQ (f.polls(), unprepareRetryPolls);

    const auto again = f.send (10);
    EXPECT_FALSE (again.left);
    EXPECT_EQ (again.failure.kind, Kind::notAnswering);
    EXPECT_EQ (f.model->messagesSent.size(), 1u);
    f.port.reset();
    EXPECT_FALSE (f.deviceDestroyed()) << "a header still prepared is the driver's";
}

TEST (WinMmOutput, TheThreadsExitRequestEndsTheWaitAtOnceAndTheCloseTakesTheMessageBack)
{
    struct Case
    {
        bool sendsInCall;
        int ticksToSend, exitAfter;
        int pollsAtClose; // the close waits for a message left running no longer than for any driver call
        Calls calls;
        bool freed;
    };
    for (const auto& c : {
             // A send stuck for good is given up on at its own limit, and the program still ends.
             Case { true, never, 0, limitFor4702Bytes, { "prepare", "long" }, false },
             Case { true, never, 37, limitFor4702Bytes, { "prepare", "long" }, false },
             Case { true, never, 6000, limitFor4702Bytes, { "prepare", "long" }, false },
             Case { true, 100, 10, 100, { "prepare", "long", "unprepare", "close" }, true },
             // A 4,702-byte packet takes 1.5 s on a 5-pin cable: Exit early in it waits for the
             // driver that is still carrying it, past the 1000 polls of any other driver call.
             Case { true, 1505, 10, 1505, { "prepare", "long", "unprepare", "close" }, true },
             Case { true, limitFor4702Bytes, 1, limitFor4702Bytes, { "prepare", "long", "unprepare", "close" }, true },
             Case { false, never, 0, 0, { "prepare", "long", "reset", "unprepare", "close" }, true },
             Case { false, never, 37, 37, { "prepare", "long", "reset", "unprepare", "close" }, true },
         })
    {
        SCOPED_TRACE (std::string (c.sendsInCall ? "in call" : "queued") + ", exit after " + std::to_string (c.exitAfter));
        Fixture f (c.exitAfter);
        f.model->sendsInCall = c.sendsInCall;
        f.model->ticksToSend = c.ticksToSend;
        const auto sent = f.send (4700);
        EXPECT_FALSE (sent.left);
        EXPECT_EQ (f.polls(), c.exitAfter);
        EXPECT_EQ (sent.failure.kind, Kind::none) << "a stop is no failure of the port";

        f.port.reset();
        EXPECT_EQ (f.polls(), c.pollsAtClose);
        EXPECT_EQ (f.calls(), c.calls);
        EXPECT_EQ (f.deviceDestroyed(), c.freed);
        if (! c.freed)
        {
            EXPECT_TRUE (processend::anyDriverThreadLeft()) << "the program ends past it, not through DLL detach";
        }
    }
}

TEST (WinMmOutput, AnExitRequestAfterTheDriverIsDoneStillCountsTheMessageAsSent)
{
    Fixture f (5);
    f.model->ticksToSend = 5;
    EXPECT_TRUE (f.send (10).left);
    f.port.reset();
    EXPECT_EQ (f.calls(), (Calls { "prepare", "long", "unprepare", "close" }));
    EXPECT_TRUE (f.deviceDestroyed());
}

TEST (WinMmOutput, AnUnpluggedDeviceEndsTheSendAtOnceAndEveryLaterOne)
{
    struct Case
    {
        const char* name;
        int unplugAtTick;
        int polls;
        Calls calls;
    };
    for (const auto& c : { Case { "mid-message", 40, 40, { "prepare", "long" } },
                           Case { "before the send", 0, 0, { "prepare" } } })
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        f.model->ticksToSend = 1000;
        f.model->unplugAtTick = c.unplugAtTick;
        f.model->unplugged = c.unplugAtTick == 0;
        const auto sent = f.send (4700);
        EXPECT_FALSE (sent.left);
        EXPECT_EQ (f.polls(), c.polls);
        const auto& failure = sent.failure;
        EXPECT_EQ (failure.kind, Kind::gone);
        EXPECT_TRUE (failure.reason.contains ("MMRESULT 6")) << failure.reason; // MMSYSERR_NODRIVER
        EXPECT_EQ (f.calls(), c.calls);

        const auto again = f.send (10);
        EXPECT_FALSE (again.left);
        EXPECT_EQ (again.failure.kind, Kind::gone);
        EXPECT_EQ (f.calls(), c.calls);
        EXPECT_EQ (f.polls(), c.polls);
        EXPECT_TRUE (f.model->messagesSent.empty());
    }
}

// The system's words for each answer, and what it means for the port.
TEST (WinMmOutput, EachMmResultIsKeptWithTheSystemsWords)
{
    struct Case
    {
        MMRESULT result;
        Kind kind;
    };
    for (const auto c : { Case { MMSYSERR_NODRIVER, Kind::gone }, Case { MIDIERR_NODEVICE, Kind::gone },
                          Case { MMSYSERR_BADDEVICEID, Kind::gone }, Case { MMSYSERR_ALLOCATED, Kind::busy },
                          Case { MMSYSERR_NOMEM, Kind::failed }, Case { MIDIERR_NOTREADY, Kind::failed } })
    {
        SCOPED_TRACE (static_cast<int> (c.result));
        const auto failure = winMmFailure (c.result);
        EXPECT_EQ (failure.kind, c.kind);
        EXPECT_TRUE (failure.reason.endsWith ("(MMRESULT " + juce::String (static_cast<int> (c.result)) + ")")) << failure.reason;
        EXPECT_GT (failure.reason.length(), juce::String ("(MMRESULT 4)").length()) << "the system gave words";
        EXPECT_FALSE (failure.reason.containsAnyOf ("\r\n\t"));
    }
    EXPECT_EQ (winMmFailure (MMSYSERR_NOERROR).kind, Kind::none);
}

TEST (WinMmOutput, ADeviceThatRefusesToPrepareFailsWithoutWaiting)
{
    Fixture f;
    f.model->prepareResult = MMSYSERR_NOMEM;
    const auto sent = f.send (10);
    EXPECT_FALSE (sent.left);
    EXPECT_EQ (f.polls(), 0);
    EXPECT_EQ (sent.failure.kind, Kind::failed);
    EXPECT_FALSE (f.send (10).left) << "a refusal that leaves the port usable is asked again";
    EXPECT_EQ (f.calls(), (Calls { "prepare", "prepare" }));
    f.port.reset();
    EXPECT_EQ (f.calls().back(), "close");
    EXPECT_TRUE (f.deviceDestroyed());
}

// Windows MIDI Services has answered an unplug with MMSYSERR_ERROR, and each call to the
// disconnected port has taken seconds: the port asks the system's list after a failed send, and
// a device no longer listed is gone whatever the code, so no later send waits on it again.
TEST (WinMmOutput, AFailedSendFromADeviceThatHasGoneIsGoneWhateverTheCode)
{
    struct Case
    {
        const char* name;
        MMRESULT answer;
        int callTicks; // how long the failing call takes once the device has gone
        bool delisted; // the system's list no longer has it
        Kind kind;
        int polls;     // when the send returns
        Calls calls;
    };
    const Case cases[] = {
        { "class driver: MIDIERR_NODEVICE", MIDIERR_NODEVICE, 0, true, Kind::gone, 40, { "prepare", "long" } },
        { "MIDI Services: MMSYSERR_ERROR from a device that has gone", MMSYSERR_ERROR, 0, true, Kind::gone, 40,
          { "prepare", "long" } },
        { "MIDI Services: a call that takes seconds to fail", MMSYSERR_ERROR, 3000, true, Kind::gone, 40 + 3000,
          { "prepare", "long" } },
        { "MMSYSERR_ERROR from a device still listed is no unplug", MMSYSERR_ERROR, 0, false, Kind::notAnswering, 40,
          { "prepare", "long", "unprepare" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        f.model->ticksToSend = never; // the message is still leaving when the device goes
        f.model->unplugAtTick = 40;
        f.model->unpluggedAnswer = c.answer;
        f.model->unpluggedCallTicks = c.callTicks;
        f.model->staysListed = ! c.delisted;
        EXPECT_EQ (f.port->checkPresence().kind, Kind::none) << "listed before the unplug";

        const auto sent = f.send (4700);
        EXPECT_FALSE (sent.left);
        EXPECT_EQ (f.polls(), c.polls);
        const auto& failure = sent.failure;
        EXPECT_EQ (failure.kind, c.kind) << failure.reason;
        EXPECT_TRUE (failure.reason.contains ("(MMRESULT " + juce::String (static_cast<int> (c.answer)) + ")"))
            << "the driver's words are kept: " << failure.reason;
        EXPECT_EQ (f.calls(), c.calls) << "nothing more is asked of a device that has gone";
        EXPECT_EQ (f.port->checkPresence().kind, c.delisted ? Kind::gone : Kind::none);
        EXPECT_TRUE (f.model->messagesSent.empty());

        if (PortFailure { c.kind, {} }.endsThePort())
        {
            EXPECT_FALSE (f.send (10).left);
            EXPECT_EQ (f.polls(), c.polls) << "a later send does not wait again";
            EXPECT_EQ (f.calls(), c.calls);
        }
        const auto pollsBeforeClose = f.polls();
        f.port.reset();
        EXPECT_LE (f.polls(), pollsBeforeClose + driverCallPolls) << "the close waits no longer than any driver call";
    }
}
