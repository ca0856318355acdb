// The raw MIDI output of a card unplugged while the output waited for room: the kernel answers
// the poll with an error event, which alsa-lib gives as no reason at all; the device's status
// says -ENODEV. The send must end as a device gone, not as a failure worth sending again.

#include "platform/ByteStreamOutput.h"
#include "platform/linux/RawMidiOutput.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace
{
class FullThenUnplugged final : public RawMidiDevice
{
public:
    FullThenUnplugged (int pollError, long statusAfter) : pollAnswer (pollError), status (statusAfter) {}

    std::size_t bufferSize() const override { return 4096; }
    long write (const std::uint8_t*, std::size_t size) override
    {
        if (written >= 4096)
            return -EAGAIN; // full: the card drains no more once unplugged
        const auto take = std::min<std::size_t> (size, 4096 - written);
        written += take;
        return static_cast<long> (take);
    }
    int waitForRoom (int) override { return pollAnswer; }
    long unsentBytes() override { return status; }
    int drop() override { return status == -ENODEV ? -ENODEV : 0; }
    void close() override {}

private:
    const int pollAnswer;
    const long status;
    std::size_t written = 0;
};

struct PollErrorCase
{
    const char* name;
    int pollAnswer;
    long status;
    PortFailure::Kind kind;
};

void PrintTo (const PollErrorCase& c, std::ostream* os) { *os << c.name; }

class RawMidiPollError : public ::testing::TestWithParam<PollErrorCase> {};

TEST_P (RawMidiPollError, a_poll_error_is_told_by_the_devices_status)
{
    const auto& c = GetParam();
    StreamMidiOutPort port (rawMidiOutputStream (std::make_unique<FullThenUnplugged> (c.pollAnswer, c.status)),
                            StreamSendLimits { 1, 50, 30 });
    const std::vector<std::uint8_t> packet (4698, 0x11);
    const auto sent = port.sendSysEx (packet.data(), static_cast<int> (packet.size()));
    EXPECT_FALSE (sent.left);
    EXPECT_EQ (sent.failure.kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P (
    Table, RawMidiPollError,
    ::testing::Values (PollErrorCase { "unplugged", -EIO, -ENODEV, PortFailure::Kind::gone },
                       PollErrorCase { "error_event_on_a_card_still_there", -EIO, 0, PortFailure::Kind::failed },
                       PollErrorCase { "gone_said_by_the_poll_itself", -ENODEV, -ENODEV, PortFailure::Kind::gone }),
    [] (const auto& instance) { return std::string (instance.param.name); });
} // namespace
