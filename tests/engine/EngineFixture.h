#pragma once

#include "images/ResourceFiles.h"
#include "panel/MainComponent.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "protocol/DeviceFirmData.h"
#include "protocol/SysExMessages.h"
#include "sim/PedalSimulator.h"
#include "sim/SimulatedPedalDevice.h"
#include "tests/support/MainComponentProbe.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using pedalsim::FaultRule;
using pedalsim::PedalBehaviour;
using pedalsim::RequestKind;

// The panel wired to a simulated pedal through the in-memory MIDI layer. By default the pedal
// answers on the sending thread and its clock moves 1 ms with every poll, so a wait of 30000
// polls is 30 simulated seconds and takes no real time.
struct EngineFixture : public ::testing::Test, public TestServices
{
    using Message = std::vector<std::uint8_t>;

    void connect (PedalBehaviour behaviour,
                  SimulatedPedalDevice::Delivery delivery = SimulatedPedalDevice::Delivery::synchronous)
    {
        device = std::make_unique<SimulatedPedalDevice> (midi, std::move (behaviour), delivery);
        if (delivery == SimulatedPedalDevice::Delivery::synchronous)
            poll.onPoll = [this] { device->advanceClock (1); };
        else // the pedal keeps real time, so the polls must too
            poll.onPoll = [] { std::this_thread::sleep_for (std::chrono::milliseconds (1)); };
        panel = std::make_unique<MainComponent> (services);
        probe = std::make_unique<MainComponentProbe> (*panel);
    }

    void execute() { panel->buttonClicked (&probe->executeButton()); }

    // Presses "Execute" and runs the message loop until the update thread has ended and
    // re-enabled "Exit".
    void runUpdate()
    {
        execute();
        ASSERT_TRUE (dispatchUntil ([this] { return ! panel->isThreadRunning() && probe->exitButton().isEnabled(); }));
    }

    std::vector<Message> received() const { return device->pedal().receivedMessages(); }

    // The function code of a manufacturer request, or the identity request's 0x7E.
    static int kindOf (const Message& m)
    {
        return m.size() > 4 && m[1] == sysex::manufacturerId ? m[4] : m.size() > 1 ? m[1] : -1;
    }

    std::vector<Message> receivedOfKind (int kind) const
    {
        std::vector<Message> out;
        for (auto& m : received())
            if (kindOf (m) == kind)
                out.push_back (m);
        return out;
    }

    static int regionOf (std::uint32_t address) { return flashRegionAt (address); }

    // The flash address a manufacturer request carries at body bytes 4 to 8.
    static std::uint32_t addressOf (const Message& m)
    {
        std::uint32_t address = 0;
        for (int i = 4; i >= 0; --i)
            address = (address << 7) | m[static_cast<std::size_t> (5 + i)];
        return address;
    }

    static int packetsFor (const juce::MemoryBlock& image)
    {
        return image.getSize() == 0 ? 1 : static_cast<int> ((image.getSize() + 4095) / 4096);
    }

    int packetsForAllImages()
    {
        return packetsFor (probe->bootImage()) + packetsFor (probe->fsImage()) + packetsFor (probe->mainImage())
               + packetsFor (probe->mainInfoImage()) + packetsFor (probe->presetImage());
    }

    // Replaces an image after start-up, as if the build had shipped a different one.
    void replaceImage (juce::MemoryBlock& image, const juce::MemoryBlock& replacement)
    {
        probe->setTotalBytes (probe->totalBytes() - static_cast<int> (image.getSize())
                              + static_cast<int> (replacement.getSize()));
        // Assigning an empty block copies from a null pointer inside JUCE.
        if (replacement.isEmpty())
            image.reset();
        else
            image = replacement;
    }

    // Declared before the panel, so the panel (and its ports) go first.
    std::unique_ptr<SimulatedPedalDevice> device;
    std::unique_ptr<MainComponent> panel;
    std::unique_ptr<MainComponentProbe> probe;
};

inline constexpr int identityKind = sysex::universalNonRealTime;
inline constexpr int versionUpKind = sysex::functionVersionUp;
inline constexpr int packetKind = sysex::functionCodePacket;
inline constexpr int processedKind = sysex::functionProcessed;
inline constexpr int eraseKind = sysex::functionErase;
