// The WinMM output through a device that answers as the driver does (WinMmMidiOutput.h): the
// driver's thread is stood in for by the poll, which advances the device's clock by one 1 ms
// tick, so every wait is counted exactly and nothing here races a thread.

#include "platform/windows/WinMmMidiOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace
{
constexpr int stuck = -1;

struct DriverModel
{
    // Settings: ticks the device takes to send a message (stuck: never), and the driver's faults.
    int ticksToSend = 0;
    bool resetReturnsHeaders = true;
    MMRESULT prepareResult = MMSYSERR_NOERROR;
    MMRESULT longMessageResult = MMSYSERR_NOERROR;

    // What happened.
    std::vector<std::vector<std::uint8_t>> messagesTaken;
    std::vector<std::string> calls;
    MMRESULT closeResult = MMSYSERR_ERROR;
    int polls = 0;

    MIDIHDR* queued = nullptr;
    int ticksLeft = 0;

    void tick()
    {
        ++polls;
        if (queued != nullptr && ticksToSend != stuck && --ticksLeft <= 0)
            giveBack();
    }

    void giveBack()
    {
        queued->dwFlags = (queued->dwFlags & ~static_cast<DWORD> (MHDR_INQUEUE)) | MHDR_DONE;
        queued = nullptr;
    }

    bool isPrepared (const MIDIHDR& h) const { return (h.dwFlags & MHDR_PREPARED) != 0; }
};

class ModelDevice final : public WinMmOutputDevice
{
public:
    explicit ModelDevice (std::shared_ptr<DriverModel> m) : model (std::move (m)) {}

    MMRESULT prepareHeader (MIDIHDR& h) override
    {
        model->calls.push_back ("prepare");
        if (h.lpData == nullptr || h.dwBufferLength == 0)
            return MMSYSERR_INVALPARAM;
        if (model->prepareResult == MMSYSERR_NOERROR)
            h.dwFlags |= MHDR_PREPARED;
        return model->prepareResult;
    }

    MMRESULT sendLongMessage (MIDIHDR& h) override
    {
        model->calls.push_back ("long");
        if (! model->isPrepared (h))
            return MIDIERR_UNPREPARED;
        if (model->queued != nullptr)
            return MIDIERR_NOTREADY;
        if (model->longMessageResult != MMSYSERR_NOERROR)
            return model->longMessageResult;
        const auto* bytes = reinterpret_cast<const std::uint8_t*> (h.lpData);
        model->messagesTaken.emplace_back (bytes, bytes + h.dwBufferLength);
        h.dwFlags = (h.dwFlags & ~static_cast<DWORD> (MHDR_DONE)) | MHDR_INQUEUE;
        model->queued = &h;
        model->ticksLeft = model->ticksToSend;
        if (model->ticksToSend == 0)
            model->giveBack(); // a driver may finish before the call returns
        return MMSYSERR_NOERROR;
    }

    MMRESULT unprepareHeader (MIDIHDR& h) override
    {
        model->calls.push_back ("unprepare");
        if (model->queued == &h)
            return MIDIERR_STILLPLAYING;
        h.dwFlags &= ~static_cast<DWORD> (MHDR_PREPARED);
        return MMSYSERR_NOERROR;
    }

    MMRESULT reset() override
    {
        model->calls.push_back ("reset");
        if (model->queued != nullptr && model->resetReturnsHeaders)
            model->giveBack();
        return MMSYSERR_NOERROR;
    }

    MMRESULT close() override
    {
        model->calls.push_back ("close");
        model->closeResult = model->queued != nullptr ? MIDIERR_STILLPLAYING : MMSYSERR_NOERROR;
        return model->closeResult;
    }

private:
    std::shared_ptr<DriverModel> model;
};

class TickingPoll final : public PollSleeper
{
public:
    explicit TickingPoll (std::shared_ptr<DriverModel> m) : model (std::move (m)) {}
    void sleepOnePoll() override { model->tick(); }
    void wake() override {}
    void clearWake() override {}

private:
    std::shared_ptr<DriverModel> model;
};

struct Fixture
{
    explicit Fixture (int exitAfterPolls = -1)
    {
        port = std::make_unique<WinMmMidiOutPort> (
            std::make_unique<ModelDevice> (model), std::make_unique<TickingPoll> (model),
            [this, exitAfterPolls] { return exitAfterPolls >= 0 && model->polls >= exitAfterPolls; });
    }

    bool send (int bodyLength)
    {
        // Never a null pointer, even for an empty body.
        std::vector<std::uint8_t> body (static_cast<std::size_t> (bodyLength) + 1);
        std::iota (body.begin(), body.end(), std::uint8_t { 0 });
        for (auto& b : body)
            b &= 0x7f;
        lastBody.assign (body.begin(), body.begin() + bodyLength);
        return port->sendSysEx (body.data(), bodyLength);
    }

    std::vector<std::uint8_t> framedLastBody() const
    {
        std::vector<std::uint8_t> framed { 0xF0 };
        framed.insert (framed.end(), lastBody.begin(), lastBody.end());
        framed.push_back (0xF7);
        return framed;
    }

    std::shared_ptr<DriverModel> model = std::make_shared<DriverModel>();
    std::unique_ptr<WinMmMidiOutPort> port;
    std::vector<std::uint8_t> lastBody;
};

// 5000 polls after a 3125 bytes/s cable would have carried the message.
constexpr int limitFor12Bytes = 5000 + 3;       // 12 * 1000 / 3125
constexpr int limitFor4702Bytes = 5000 + 1504;  // 4702 * 1000 / 3125
} // namespace

TEST (WinMmOutput, TheStallLimitRunsFromWhenACableWouldHaveCarriedTheMessage)
{
    EXPECT_EQ (WinMmMidiOutPort::pollLimitFor (12, {}), limitFor12Bytes);
    EXPECT_EQ (WinMmMidiOutPort::pollLimitFor (4702, {}), limitFor4702Bytes);
}

TEST (WinMmOutput, AMessageLeavesWholeAndTheSendReturnsOnlyOnceTheDriverIsDone)
{
    struct Case
    {
        int bodyLength, ticksToSend;
    };
    for (const auto c : { Case { 10, 0 }, Case { 10, 1 }, Case { 4700, 1505 }, Case { 4700, limitFor4702Bytes },
                          Case { 0, 2 } })
    {
        SCOPED_TRACE ("body " + std::to_string (c.bodyLength) + ", ticks " + std::to_string (c.ticksToSend));
        Fixture f;
        f.model->ticksToSend = c.ticksToSend;
        ASSERT_TRUE (f.send (c.bodyLength));
        EXPECT_EQ (f.model->polls, c.ticksToSend);
        ASSERT_EQ (f.model->messagesTaken.size(), 1u);
        EXPECT_EQ (f.model->messagesTaken[0], f.framedLastBody());
        EXPECT_EQ (f.model->calls, (std::vector<std::string> { "prepare", "long", "unprepare" }));
        f.port.reset();
        EXPECT_EQ (f.model->closeResult, MMSYSERR_NOERROR);
    }
}

TEST (WinMmOutput, AStuckDeviceFailsAtTheStallLimitIsResetAndTheNextMessageGoesOut)
{
    for (const auto bodyLength : { 10, 4700 })
    {
        SCOPED_TRACE (bodyLength);
        Fixture f;
        f.model->ticksToSend = stuck;
        EXPECT_FALSE (f.send (bodyLength));
        EXPECT_EQ (f.model->polls, bodyLength == 10 ? limitFor12Bytes : limitFor4702Bytes);
        EXPECT_EQ (f.model->calls, (std::vector<std::string> { "prepare", "long", "reset", "unprepare" }));
        EXPECT_EQ (f.model->queued, nullptr);

        f.model->ticksToSend = 3;
        f.model->polls = 0;
        EXPECT_TRUE (f.send (5));
        EXPECT_EQ (f.model->polls, 3);
        EXPECT_EQ (f.model->messagesTaken.back(), f.framedLastBody());
        f.port.reset();
        EXPECT_EQ (f.model->closeResult, MMSYSERR_NOERROR);
    }
}

TEST (WinMmOutput, TheThreadsExitRequestEndsTheWaitAtOnceAndTheCloseDoesNotBlock)
{
    for (const auto exitAfter : { 0, 1, 37, 4999 })
    {
        SCOPED_TRACE (exitAfter);
        Fixture f (exitAfter);
        f.model->ticksToSend = stuck;
        EXPECT_FALSE (f.send (4700));
        EXPECT_EQ (f.model->polls, exitAfter);
        EXPECT_EQ (f.model->calls, (std::vector<std::string> { "prepare", "long", "reset", "unprepare" }));
        f.port.reset();
        EXPECT_EQ (f.model->calls.back(), "close");
        EXPECT_EQ (f.model->closeResult, MMSYSERR_NOERROR);
    }
}

TEST (WinMmOutput, AnExitRequestAfterTheDriverIsDoneStillCountsTheMessageAsSent)
{
    Fixture f (5);
    f.model->ticksToSend = 5;
    EXPECT_TRUE (f.send (10));
    EXPECT_EQ (f.model->calls.back(), "unprepare");
}

TEST (WinMmOutput, AHeaderTheResetNeverGivesBackIsNeitherReusedNorFreedUnderTheDriver)
{
    Fixture f;
    f.model->ticksToSend = stuck;
    f.model->resetReturnsHeaders = false;
    EXPECT_FALSE (f.send (10));
    EXPECT_EQ (f.model->polls, limitFor12Bytes + WinMmSendLimits {}.resetReturnPolls);
    ASSERT_NE (f.model->queued, nullptr);

    const auto callsBefore = f.model->calls.size();
    EXPECT_FALSE (f.send (10));
    EXPECT_EQ (f.model->calls.size(), callsBefore) << "a header still with the driver was handed out again";

    const MIDIHDR* header = f.model->queued;
    f.port.reset();
    EXPECT_EQ (f.model->closeResult, MIDIERR_STILLPLAYING);
    // Still readable: the port let go of the header and bytes instead of freeing them.
    EXPECT_EQ (static_cast<std::uint8_t> (header->lpData[0]), 0xF0);
}

TEST (WinMmOutput, ADeviceThatRefusesTheMessageFailsWithoutWaiting)
{
    struct Case
    {
        MMRESULT prepare, longMessage;
        std::vector<std::string> calls;
    };
    for (const auto& c : { Case { MMSYSERR_NOMEM, MMSYSERR_NOERROR, { "prepare" } },
                           Case { MMSYSERR_NOERROR, MMSYSERR_NODRIVER, { "prepare", "long", "unprepare" } },
                           Case { MMSYSERR_NOERROR, MIDIERR_NODEVICE, { "prepare", "long", "unprepare" } } })
    {
        Fixture f;
        f.model->prepareResult = c.prepare;
        f.model->longMessageResult = c.longMessage;
        EXPECT_FALSE (f.send (10));
        EXPECT_EQ (f.model->polls, 0);
        EXPECT_EQ (f.model->calls, c.calls);
        f.port.reset();
        EXPECT_EQ (f.model->closeResult, MMSYSERR_NOERROR);
    }
}
