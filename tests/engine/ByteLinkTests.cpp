// Updates whose requests reach the simulated pedal as bytes over a link of a given speed, as
// through a MIDI cable: what the old one-event send lost, what the byte-stream output carries,
// and a device pulled out mid-packet.

#include "tests/engine/EngineFixture.h"

#include <chrono>

namespace
{
using ByteLink = SimulatedPedalDevice::ByteLink;

std::vector<std::uint8_t> flashRange (const std::vector<std::uint8_t>& flash, std::uint32_t from, std::uint32_t length)
{
    return { flash.begin() + from, flash.begin() + from + length };
}

std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

juce::MemoryBlock patternImage (std::size_t size, int seed)
{
    juce::MemoryBlock block (size);
    for (std::size_t i = 0; i < size; ++i)
        block[i] = static_cast<char> ((i * 29u + static_cast<unsigned> (seed) * 101u + (i >> 9)) & 0xFF);
    return block;
}

// Identity, version-up, and the erases of MAIN and BOOT, framed: what crosses the link before
// the first code packet.
constexpr std::uint64_t bytesBeforeFirstPacket = 6 + 6 + 16 + 16;
constexpr std::uint64_t fullPacketBytes = 4700;

struct ByteLinkUpdate : public EngineFixture
{
    // The pedal keeps real time, so the polls do too: each one sleeps pollSleep. Where a wait
    // is expected to run out, a quarter of a millisecond still leaves every wait hundreds of
    // times longer than an answer takes, and keeps the test short.
    void connectThroughLink (ByteLink link, std::chrono::microseconds pollSleep = std::chrono::milliseconds (1))
    {
        device = std::make_unique<SimulatedPedalDevice> (midi, PedalBehaviour {},
                                                         SimulatedPedalDevice::Delivery::ownThread, link);
        poll.onPoll = [pollSleep] { std::this_thread::sleep_for (pollSleep); };
        panel = std::make_unique<MainComponent> (services);
        probe = std::make_unique<MainComponentProbe> (*panel);
    }

    void expectOnlyMainAndBootErased()
    {
        const auto flash = device->pedal().flash();
        const auto initial = pedalsim::PedalSimulator::initialFlashContent();
        for (int region = 0; region < static_cast<int> (std::size (flashMap)); ++region)
        {
            const auto& r = flashMap[region];
            const bool erased = r.address == static_cast<std::uint32_t> (DeviceFirmData::getMainRomDataAddress())
                                || r.address == static_cast<std::uint32_t> (DeviceFirmData::getBootRomDataAddress());
            EXPECT_EQ (flashRange (flash, r.address, r.size),
                       erased ? std::vector<std::uint8_t> (r.size, 0xFF) : flashRange (initial, r.address, r.size))
                << "region at 0x" << std::hex << r.address;
        }
    }
};

TEST_F (ByteLinkUpdate, the_old_one_event_send_loses_every_packets_tail_and_the_update_times_out)
{
    connectThroughLink (ByteLink { 1000000.0, true }, std::chrono::microseconds (250));
    runUpdate();

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { errorBox ("Time out error(4)") }));
    const auto& link = device->linkCounters();
    // Seven sends of the first packet, each cut to what the 4096-byte buffer held.
    EXPECT_EQ (link.bytesSent.load(), bytesBeforeFirstPacket + 7 * fullPacketBytes);
    EXPECT_EQ (link.bytesDelivered.load(), bytesBeforeFirstPacket + 7 * 4096);
    EXPECT_EQ (link.bytesDropped.load(), 7u * (fullPacketBytes - 4096));
    EXPECT_EQ (device->pedal().requestCount (RequestKind::codePacket), 0) << "no packet ever arrived whole";
    EXPECT_EQ (link.messagesAbandoned.load(), 6u) << "each resend's F0 cut off the packet before it";
    expectOnlyMainAndBootErased();
}

TEST_F (ByteLinkUpdate, the_byte_stream_output_delivers_every_byte_of_a_full_update)
{
    connectThroughLink (ByteLink { 10000000.0, false });
    runUpdate();

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { { juce::MessageBoxIconType::InfoIcon, "", "Firmware update completed!" } }));
    const auto& link = device->linkCounters();
    EXPECT_EQ (link.bytesDelivered.load(), link.bytesSent.load());
    EXPECT_EQ (link.bytesDropped.load(), 0u);
    EXPECT_EQ (receivedOfKind (packetKind).size(), static_cast<size_t> (packetsForAllImages())) << "no packet was resent";

    const auto flash = device->pedal().flash();
    const std::pair<juce::MemoryBlock*, std::uint32_t> written[] = {
        { &probe->bootImage(), DeviceFirmData::getBootRomDataAddress() },
        { &probe->mainImage(), DeviceFirmData::getMainRomDataAddress() },
        { &probe->mainInfoImage(), DeviceFirmData::getMainInfoRomDataAddress() },
        { &probe->fsImage(), DeviceFirmData::getFSRomDataAddress() },
        { &probe->presetImage(), DeviceFirmData::getPresetRomDataAddress() },
    };
    for (const auto& [image, address] : written)
        EXPECT_EQ (flashRange (flash, address, static_cast<std::uint32_t> (image->getSize())), bytesOf (*image));
}

// A full packet takes 1504 ms at 5-pin MIDI speed, longer than the 1000 polls the updater
// waits for its answer; the polls start once it has left, so they count only the answer.
TEST_F (ByteLinkUpdate, a_packet_at_five_pin_midi_speed_is_acknowledged_at_its_first_send)
{
    connectThroughLink (ByteLink { 3125.0, false });
    const auto boot = patternImage (4096, 1);
    replaceImage (probe->bootImage(), boot);
    for (auto* image : { &probe->mainImage(), &probe->mainInfoImage(), &probe->fsImage(), &probe->presetImage() })
        replaceImage (*image, {});
    runUpdate();

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { { juce::MessageBoxIconType::InfoIcon, "", "Firmware update completed!" } }));
    const auto packets = receivedOfKind (packetKind);
    ASSERT_EQ (packets.size(), 5u) << "one packet per image, none resent";
    EXPECT_EQ (packets[0].size(), fullPacketBytes);
    EXPECT_LT (poll.count(), 1000) << "the polls counted the link's transfer time";
    EXPECT_EQ (flashRange (device->pedal().flash(), static_cast<std::uint32_t> (DeviceFirmData::getBootRomDataAddress()), 4096), bytesOf (boot));
}

TEST_F (ByteLinkUpdate, a_device_pulled_out_mid_packet_ends_in_the_packet_time_out_without_waiting_or_hanging)
{
    connectThroughLink (ByteLink { 50000.0, false });
    device->unplugLinkAfter (bytesBeforeFirstPacket + 2000);
    runUpdate();

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { errorBox ("Time out error(4)") }));
    EXPECT_EQ (device->linkCounters().bytesDelivered.load(), bytesBeforeFirstPacket + 2000);
    EXPECT_EQ (device->linkCounters().bytesSent.load(), bytesBeforeFirstPacket + 7 * fullPacketBytes)
        << "the packet is tried seven times";
    EXPECT_EQ (device->pedal().requestCount (RequestKind::codePacket), 0);
    EXPECT_LT (poll.count(), 1000) << "a send that failed is not waited for";
    EXPECT_EQ (probe->lastResult(), -1);
    expectOnlyMainAndBootErased();
}
} // namespace
