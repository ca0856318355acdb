// The update from "Execute" to its last box, against the simulated pedal.

#include "tests/engine/EngineFixture.h"
#include "tests/support/ModelPollTimer.h"

#include <chrono>

namespace
{
std::vector<std::uint8_t> flashRange (const std::vector<std::uint8_t>& flash, std::uint32_t from, std::uint32_t length)
{
    return { flash.begin() + from, flash.begin() + from + length };
}

std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// ---------------------------------------------------------------------------------------------
// A pedal that answers everything.

TEST_F (EngineFixture, a_full_update_rewrites_every_region_in_order_and_reports_completion)
{
    connect ({});
    const auto before = device->pedal().flash();
    runUpdate();

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { completionBox() }));
    EXPECT_EQ (probe->lastResult(), 0);
    EXPECT_EQ (probe->progress(), 1.0);
    EXPECT_EQ (probe->writtenBytes(), probe->totalBytes());
    EXPECT_EQ (probe->progressLabel().getText(), juce::String (probe->totalBytes()) + "/" + juce::String (probe->totalBytes()));
    EXPECT_TRUE (probe->exitButton().isEnabled());
    EXPECT_FALSE (probe->executeButton().isEnabled());
    // Answered at once, nothing resent: not one poll, and no wait for late answers.
    EXPECT_EQ (poll.count(), 0);
    EXPECT_EQ (receivedOfKind (packetKind).size(), static_cast<size_t> (packetsForAllImages()));

    // The ten entries, in their order.
    struct Entry
    {
        std::int32_t process;
        int address, size;
        juce::MemoryBlock* image;
    };
    using D = DeviceFirmData;
    const Entry expected[] = {
        { 0, D::getMainRomDataAddress(), D::getMainRomDataSize(), nullptr },
        { 0, D::getBootRomDataAddress(), D::getBootRomDataSize(), nullptr },
        { 1, D::getBootRomDataAddress(), D::getBootRomDataSize(), &probe->bootImage() },
        { 0, D::getFSRomDataAddress(), D::getFSRomDataSize(), nullptr },
        { 1, D::getFSRomDataAddress(), D::getFSRomDataSize(), &probe->fsImage() },
        { 0, D::getMainInfoRomDataAddress(), D::getMainInfoRomDataSize(), nullptr },
        { 1, D::getMainInfoRomDataAddress(), D::getMainInfoRomDataSize(), &probe->mainInfoImage() },
        { 0, D::getPresetRomDataAddress(), D::getPresetRomDataSize(), nullptr },
        { 1, D::getPresetRomDataAddress(), D::getPresetRomDataSize(), &probe->presetImage() },
        { 1, D::getMainRomDataAddress(), D::getMainRomDataSize(), &probe->mainImage() },
    };
    const auto& list = probe->romProcessList();
    ASSERT_EQ (list.size(), 10);
    for (int i = 0; i < 10; ++i)
    {
        const auto& e = expected[i];
        EXPECT_EQ (list[i].process, e.process) << i;
        EXPECT_EQ (list[i].address, static_cast<std::uint32_t> (e.address)) << i;
        EXPECT_EQ (list[i].size, static_cast<std::uint32_t> (e.size)) << i;
        EXPECT_EQ (list[i].data, e.image != nullptr ? static_cast<const unsigned char*> (e.image->getData()) : nullptr) << i;
        EXPECT_EQ (list[i].dataSize, e.image != nullptr ? e.image->getSize() : 0u) << i;
    }

    // On the wire: identity, version-up, then erases and packets region by region, then the
    // notice. Each run of packets to one region counts once here.
    std::vector<std::pair<int, int>> steps;
    for (const auto& m : received())
    {
        const int kind = kindOf (m);
        const int region = kind == eraseKind || kind == packetKind ? regionOf (addressOf (m)) : -1;
        if (steps.empty() || steps.back() != std::make_pair (kind, region) || kind != packetKind)
            steps.emplace_back (kind, region);
    }
    const int boot = flashRegionNamed ("Boot"), mainCode = flashRegionNamed ("Main"),
              mainInfo = flashRegionNamed ("MainInfo"), fs = flashRegionNamed ("FS"), preset = flashRegionNamed ("Preset");
    EXPECT_EQ (steps, (std::vector<std::pair<int, int>> {
                          { identityKind, -1 }, { versionUpKind, -1 }, { eraseKind, mainCode }, { eraseKind, boot },
                          { packetKind, boot }, { eraseKind, fs }, { packetKind, fs }, { eraseKind, mainInfo },
                          { packetKind, mainInfo }, { eraseKind, preset }, { packetKind, preset },
                          { packetKind, mainCode }, { processedKind, -1 } }));
    EXPECT_EQ (receivedOfKind (packetKind).size(), static_cast<size_t> (packetsForAllImages()));
    for (const auto& m : received())
    {
        if (m[1] == 0x52)
        {
            EXPECT_EQ (m[3], 0x65) << "every manufacturer request carries the pedal's model code";
        }
    }

    // The flash: each image at its region's start, erased flash after it, the gap untouched.
    const auto flash = device->pedal().flash();
    const std::pair<juce::MemoryBlock*, const char*> regions[] = {
        { &probe->bootImage(), "Boot" }, { &probe->mainImage(), "Main" }, { &probe->mainInfoImage(), "MainInfo" },
        { &probe->fsImage(), "FS" },     { &probe->presetImage(), "Preset" },
    };
    for (const auto& [image, name] : regions)
    {
        const auto& region = flashMap[flashRegionNamed (name)];
        const auto length = static_cast<std::uint32_t> (image->getSize());
        EXPECT_EQ (flashRange (flash, region.address, length), bytesOf (*image)) << region.name;
        EXPECT_EQ (flashRange (flash, region.address + length, region.size - length),
                   std::vector<std::uint8_t> (region.size - length, 0xFF))
            << region.name;
    }
    const auto gapStart = flashMap[fs].address + flashMap[fs].size;
    const auto gapLength = flashMap[preset].address - gapStart;
    EXPECT_EQ (flashRange (flash, gapStart, gapLength), flashRange (before, gapStart, gapLength));
}

TEST_F (EngineFixture, a_pedal_answering_from_its_own_thread_is_updated_just_the_same)
{
    connect ({}, SimulatedPedalDevice::Delivery::ownThread);
    runUpdate();

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { completionBox() }));
    EXPECT_EQ (probe->progress(), 1.0);
    const auto flash = device->pedal().flash();
    EXPECT_EQ (flashRange (flash, flashMap[flashRegionNamed ("Main")].address,
                           static_cast<std::uint32_t> (probe->mainImage().getSize())),
               bytesOf (probe->mainImage()));
}

// The three threads as the application runs them: the pedal answering at once from its own
// thread, the application's polls that wake on the answer, and the posts to the message
// thread. Run again and again, so the thread sanitizer sees every interleaving it can.
TEST (ThreadsMeeting, updates_against_an_instant_pedal_end_with_the_full_counter_every_time)
{
    for (int run = 0; run < 8; ++run)
    {
        TestServices test;
        MillisecondPollSleeper applicationPolls;
        SimulatedPedalDevice device (test.midi, {}, SimulatedPedalDevice::Delivery::ownThread);
        auto& boxes = test.boxes;
        auto panel = std::make_unique<MainComponent> (UpdaterServices { test.midi, test.boxes, applicationPolls, test.resources, test.followers });
        MainComponentProbe probe (*panel);

        panel->buttonClicked (&probe.executeButton());
        ASSERT_TRUE (dispatchUntil ([&] { return ! panel->isThreadRunning() && probe.exitButton().isEnabled(); }));

        EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { completionBox() }));
        const auto total = juce::String (probe.totalBytes());
        EXPECT_EQ (probe.progressLabel().getText(), total + "/" + total);
        EXPECT_EQ (probe.progress(), 1.0);
        panel.reset();
    }
}

TEST_F (EngineFixture, the_second_accepted_model_code_is_used_in_every_request)
{
    PedalBehaviour pedal;
    pedal.modelCode = 0x62;
    connect (pedal);
    runUpdate();

    EXPECT_EQ (probe->deviceId(), 0x62);
    EXPECT_EQ (boxes.boxes().size(), 1u);
    EXPECT_EQ (probe->lastResult(), 0);
    for (const auto& m : received())
    {
        if (m[1] == 0x52)
        {
            ASSERT_EQ (m[3], 0x62);
        }
    }
}

TEST_F (EngineFixture, images_of_length_zero_and_of_odd_lengths_are_sent_in_the_packets_they_need)
{
    connect ({});
    juce::MemoryBlock odd (4096 * 2 + 5);
    for (size_t i = 0; i < odd.getSize(); ++i)
        odd[i] = static_cast<char> ((i * 37u + 11u) & 0xFF);
    replaceImage (probe->mainInfoImage(), {});
    replaceImage (probe->presetImage(), odd);
    runUpdate();

    EXPECT_EQ (boxes.boxes().size(), 1u);
    EXPECT_EQ (probe->progress(), 1.0);

    // The empty image still makes one packet, empty, at its region's start.
    const auto& mainInfo = flashMap[flashRegionNamed ("MainInfo")];
    const auto& preset = flashMap[flashRegionNamed ("Preset")];
    const auto mainInfoAddress = mainInfo.address;
    int emptyPackets = 0;
    std::vector<std::uint32_t> presetAddresses;
    std::vector<int> presetLengths;
    for (const auto& m : receivedOfKind (packetKind))
    {
        const auto address = addressOf (m);
        const int length = m[10] | (m[11] << 7);
        if (address == mainInfoAddress)
        {
            ++emptyPackets;
            EXPECT_EQ (length, 0);
            EXPECT_EQ (m.size(), 18u);
        }
        if (address >= preset.address)
        {
            presetAddresses.push_back (address);
            presetLengths.push_back (length);
        }
    }
    EXPECT_EQ (emptyPackets, 1);
    EXPECT_EQ (presetAddresses, (std::vector<std::uint32_t> { 0x3FC000, 0x3FD000, 0x3FE000 }));
    EXPECT_EQ (presetLengths, (std::vector<int> { 4096, 4096, 5 }));

    const auto flash = device->pedal().flash();
    EXPECT_EQ (flashRange (flash, preset.address, static_cast<std::uint32_t> (odd.getSize())), bytesOf (odd));
    EXPECT_EQ (flashRange (flash, mainInfoAddress, mainInfo.size), std::vector<std::uint8_t> (mainInfo.size, 0xFF));
}

TEST_F (EngineFixture, with_every_image_empty_the_progress_is_complete_not_undefined)
{
    connect ({});
    for (auto* image : { &probe->bootImage(), &probe->fsImage(), &probe->mainImage(), &probe->mainInfoImage(),
                         &probe->presetImage() })
        replaceImage (*image, {});
    ASSERT_EQ (probe->totalBytes(), 0);
    runUpdate();

    EXPECT_EQ (boxes.boxes().size(), 1u);
    EXPECT_EQ (probe->progress(), 1.0);
    EXPECT_EQ (probe->progressLabel().getText(), "0/0");
    EXPECT_EQ (receivedOfKind (packetKind).size(), 5u);
}

// ---------------------------------------------------------------------------------------------
// Pedals that fail: each row is the pedal's behaviour and how the update must end.

struct FailureCase
{
    const char* name;
    std::vector<FaultRule> faults;
    std::uint8_t modelCode;
    bool versionUpMode;
    RecordedBox box;
    std::int32_t lastResult;
    // What the pedal has received when the update is over.
    int identities, versionUps, erases, packets, processed; // packets -1: every packet of every image
    long polls; // polls counted over the whole update
};

void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.name; }

struct FailureTest : public EngineFixture, public ::testing::WithParamInterface<FailureCase>
{
};

constexpr auto silent = FaultRule::Action::silent;
constexpr auto answer = FaultRule::Action::status;


const RecordedBox transferError = errorBox ("Transfer error occurred.");

TEST_P (FailureTest, ends_with_its_one_box_and_sends_nothing_after_it)
{
    const auto& c = GetParam();
    PedalBehaviour pedal;
    pedal.faults = c.faults;
    pedal.modelCode = c.modelCode;
    pedal.versionUpMode = c.versionUpMode;
    connect (pedal);
    runUpdate();

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { c.box }));
    EXPECT_EQ (probe->lastResult(), c.lastResult);
    EXPECT_EQ (receivedOfKind (identityKind).size(), size_t (c.identities));
    EXPECT_EQ (receivedOfKind (versionUpKind).size(), size_t (c.versionUps));
    EXPECT_EQ (receivedOfKind (eraseKind).size(), size_t (c.erases));
    const int packets = c.packets < 0 ? packetsForAllImages() : c.packets;
    EXPECT_EQ (receivedOfKind (packetKind).size(), size_t (packets));
    EXPECT_EQ (receivedOfKind (processedKind).size(), size_t (c.processed));
    EXPECT_EQ (poll.count(), c.polls);

    EXPECT_TRUE (probe->exitButton().isEnabled());
    for (auto* control : { (juce::Component*) &probe->executeButton(), (juce::Component*) &probe->rescanButton(),
                           (juce::Component*) &probe->inputDeviceBox(), (juce::Component*) &probe->outputDeviceBox() })
        EXPECT_FALSE (control->isEnabled());
}

// BOOT comes after the MAIN erase; the sample BOOT image needs several packets, so packet 2
// is one of BOOT's.
INSTANTIATE_TEST_SUITE_P (
    Pedals, FailureTest,
    ::testing::Values (
        FailureCase { "identity_never_answered", { FaultRule { RequestKind::identity, 1, 1, silent } }, 0x65, true,
                      errorBox ("Time out error(1)"), -1, 1, 0, 0, 0, 0, 30000 },
        FailureCase { "foreign_model_code", {}, 0x10, true, errorBox ("Illegal device connected."), -1, 1, 0, 0, 0, 0, 0 },
        // A status reply carrying model code 0 answers the identity request: it is no identity.
        FailureCase { "status_reply_to_the_identity_request", { FaultRule { RequestKind::identity, 1, 1, answer, 0, 0 } },
                      0x00, true, errorBox ("Time out error(1)"), -1, 1, 0, 0, 0, 0, 30000 },
        FailureCase { "version_up_never_answered", { FaultRule { RequestKind::versionUp, 1, 1, silent } }, 0x65, true,
                      errorBox ("Time out error(2)"), -1, 1, 1, 0, 0, 0, 30000 },
        FailureCase { "pedal_in_normal_mode", {}, 0x65, false, errorBox ("Please set the Version-up mode."), 2, 1, 1, 0, 0, 0, 0 },
        FailureCase { "version_up_status_11", { FaultRule { RequestKind::versionUp, 1, 1, answer, 0, 11 } }, 0x65, true,
                      errorBox ("Please set the Version-up mode."), 2, 1, 1, 0, 0, 0, 0 },
        FailureCase { "version_up_status_255", { FaultRule { RequestKind::versionUp, 1, 1, answer, 0, 255 } }, 0x65, true,
                      transferError, 1, 1, 1, 0, 0, 0, 0 },
        FailureCase { "version_up_status_3", { FaultRule { RequestKind::versionUp, 1, 1, answer, 0, 3 } }, 0x65, true,
                      transferError, 100, 1, 1, 0, 0, 0, 0 },
        FailureCase { "first_erase_never_answered", { FaultRule { RequestKind::erase, 1, 1, silent } }, 0x65, true,
                      errorBox ("Time out error(3)"), -1, 1, 1, 1, 0, 0, 30000 },
        FailureCase { "second_erase_status_11", { FaultRule { RequestKind::erase, 2, 1, answer, 0, 11 } }, 0x65, true,
                      transferError, 100, 1, 1, 2, 0, 0, 0 },
        FailureCase { "erase_status_255", { FaultRule { RequestKind::erase, 1, 1, answer, 0, 255 } }, 0x65, true,
                      transferError, 1, 1, 1, 1, 0, 0, 0 },
        FailureCase { "erase_status_7", { FaultRule { RequestKind::erase, 1, 1, answer, 0, 7 } }, 0x65, true,
                      transferError, 100, 1, 1, 1, 0, 0, 0 },
        FailureCase { "packet_never_answered", { FaultRule { RequestKind::codePacket, 2, 0, silent } }, 0x65, true,
                      errorBox ("Time out error(4)"), -1, 1, 1, 2, 1 + 7, 0, 7000 },
        FailureCase { "packet_status_11_is_not_sent_again", { FaultRule { RequestKind::codePacket, 2, 1, answer, 0, 11 } }, 0x65,
                      true, transferError, 100, 1, 1, 2, 2, 0, 0 },
        FailureCase { "packet_status_255", { FaultRule { RequestKind::codePacket, 1, 1, answer, 0, 255 } }, 0x65, true,
                      transferError, 1, 1, 1, 2, 1, 0, 0 },
        FailureCase { "packet_status_9", { FaultRule { RequestKind::codePacket, 1, 1, answer, 0, 9 } }, 0x65, true,
                      transferError, 100, 1, 1, 2, 1, 0, 0 },
        FailureCase { "processed_never_answered", { FaultRule { RequestKind::processed, 1, 1, silent } }, 0x65, true,
                      errorBox ("Time out error(5)"), -1, 1, 1, 5, -1, 1, 30000 },
        FailureCase { "processed_status_11_is_a_transfer_error", { FaultRule { RequestKind::processed, 1, 1, answer, 0, 11 } },
                      0x65, true, transferError, 2, 1, 1, 5, -1, 1, 0 },
        FailureCase { "processed_status_255", { FaultRule { RequestKind::processed, 1, 1, answer, 0, 255 } }, 0x65, true,
                      transferError, 1, 1, 1, 5, -1, 1, 0 }),
    [] (const auto& instance) { return std::string (instance.param.name); });

TEST_F (EngineFixture, a_chunk_never_answered_is_sent_seven_times_unchanged_then_times_out)
{
    PedalBehaviour pedal;
    pedal.faults = { FaultRule { RequestKind::codePacket, 1, 0, silent } };
    connect (pedal);
    runUpdate();

    const auto packets = receivedOfKind (packetKind);
    ASSERT_EQ (packets.size(), 7u);
    for (const auto& p : packets)
        EXPECT_EQ (p, packets.front());
    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { errorBox ("Time out error(4)") }));
    EXPECT_EQ (poll.count(), 7000);
    EXPECT_EQ (probe->progressLabel().getText(), "0/" + juce::String (probe->totalBytes()));
}

TEST_F (EngineFixture, a_chunk_answered_only_at_its_fourth_send_lets_the_update_go_on)
{
    PedalBehaviour pedal;
    pedal.faults = { FaultRule { RequestKind::codePacket, 2, 3, silent } };
    connect (pedal);
    runUpdate();

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { completionBox() }));
    EXPECT_EQ (receivedOfKind (packetKind).size(), static_cast<size_t> (packetsForAllImages() + 3));
    // Three time-outs, one window for the three answers the pedal still owed (it never sends
    // them), and the long quiet before they are given up on.
    EXPECT_EQ (poll.count(), 3000 + 2000 + 7000);
    EXPECT_EQ (probe->progress(), 1.0);
}

TEST_F (EngineFixture, a_late_answer_that_comes_during_the_resend_is_taken_as_its_answer)
{
    PedalBehaviour pedal;
    auto late = FaultRule { RequestKind::codePacket, 1, 1, FaultRule::Action::late };
    late.delayMs = 1500;
    pedal.faults = { late, FaultRule { RequestKind::codePacket, 1, 2, silent } };
    connect (pedal);
    runUpdate();

    EXPECT_EQ (boxes.boxes().size(), 1u);
    EXPECT_EQ (boxes.boxes()[0].message, "Firmware update completed!");
    EXPECT_EQ (receivedOfKind (packetKind).size(), static_cast<size_t> (packetsForAllImages() + 1));
    // The time-out, the late answer 500 polls into the resend, one window for the resend's own
    // answer, which never comes, and the long quiet before it is given up on.
    EXPECT_EQ (poll.count(), 1500 + 2000 + 7000);
}

// ---------------------------------------------------------------------------------------------
// Status replies carry nothing that ties them to a request, and the pedal answers every send
// of a chunk. A chunk whose first answer was merely late is answered twice: the second answer
// must not be taken for the answer to whatever is sent next.

struct LateAnswerCase
{
    const char* name;
    int packet;              // the packet answered late; 0: the last one
    std::vector<FaultRule> others;
    RecordedBox box;
    int packetsSent;         // -1: every packet of every image, plus the one resend
    int packetsWritten;      // -1: every packet
};

void PrintTo (const LateAnswerCase& c, std::ostream* os) { *os << c.name; }

struct LateAnswerTest : public EngineFixture, public ::testing::WithParamInterface<LateAnswerCase>
{
    // How many code packets the images shipped with the tests make.
    int packetsOfShippedImages()
    {
        MainComponent counting (services);
        MainComponentProbe p (counting);
        return packetsFor (p.bootImage()) + packetsFor (p.fsImage()) + packetsFor (p.mainImage())
               + packetsFor (p.mainInfoImage()) + packetsFor (p.presetImage());
    }
};

TEST_P (LateAnswerTest, the_answer_to_an_earlier_send_is_never_taken_for_the_next_request)
{
    const auto& c = GetParam();
    const int packet = c.packet > 0 ? c.packet : packetsOfShippedImages();

    // First send answered after 1200 ms, so it is sent again; the resend answered 600 ms later.
    auto first = FaultRule { RequestKind::codePacket, packet, 1, FaultRule::Action::late };
    first.delayMs = 1200;
    auto second = FaultRule { RequestKind::codePacket, packet, 2, FaultRule::Action::late };
    second.delayMs = 600;
    PedalBehaviour pedal;
    pedal.faults = { first, second };
    pedal.faults.insert (pedal.faults.end(), c.others.begin(), c.others.end());
    connect (pedal);
    runUpdate();

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { c.box }));
    const int sent = c.packetsSent < 0 ? packetsForAllImages() + 1 : c.packetsSent;
    EXPECT_EQ (receivedOfKind (packetKind).size(), static_cast<size_t> (sent));

    const auto flash = device->pedal().flash();
    if (c.packetsWritten < 0)
    {
        EXPECT_EQ (probe->writtenBytes(), probe->totalBytes());
        EXPECT_EQ (flashRange (flash, static_cast<std::uint32_t> (DeviceFirmData::getBootRomDataAddress()),
                               static_cast<std::uint32_t> (probe->bootImage().getSize())),
                   bytesOf (probe->bootImage()));
        EXPECT_EQ (flashRange (flash, static_cast<std::uint32_t> (DeviceFirmData::getMainRomDataAddress()),
                               static_cast<std::uint32_t> (probe->mainImage().getSize())),
                   bytesOf (probe->mainImage()));
        return;
    }

    // The byte counter holds exactly the packets the pedal stored, and the next one is not in
    // the flash: its region is still erased there.
    auto packets = receivedOfKind (packetKind);
    packets.erase (std::unique (packets.begin(), packets.end()), packets.end());
    ASSERT_GT (packets.size(), static_cast<size_t> (c.packetsWritten));
    auto lengthOf = [] (const Message& m) { return m[10] | (m[11] << 7); };
    std::int32_t written = 0;
    for (int i = 0; i < c.packetsWritten; ++i)
        written += lengthOf (packets[(size_t) i]);
    EXPECT_EQ (probe->writtenBytes(), written);
    const auto& refused = packets[(size_t) c.packetsWritten];
    const auto from = flash.begin() + addressOf (refused);
    EXPECT_TRUE (std::all_of (from, from + lengthOf (refused), [] (std::uint8_t b) { return b == 0xFF; }));
}

INSTANTIATE_TEST_SUITE_P (
    Pedals, LateAnswerTest,
    ::testing::Values (
        LateAnswerCase { "last_packet_then_notice_unanswered", 0, { FaultRule { RequestKind::processed, 1, 1, silent } },
                         errorBox ("Time out error(5)"), -1, -1 },
        LateAnswerCase { "last_packet_then_notice_refused", 0, { FaultRule { RequestKind::processed, 1, 1, answer, 0, 255 } },
                         transferError, -1, -1 },
        LateAnswerCase { "mid_region_then_every_packet_its_own_answer", 3, {},
                         completionBox(), -1, -1 },
        // The refusal of packet 5 belongs to packet 5: four packets written, none after it sent.
        LateAnswerCase { "mid_region_then_a_refusal_lands_on_its_own_packet", 3,
                         { FaultRule { RequestKind::codePacket, 5, 1, answer, 0, 25 } }, transferError, 5 + 1, 4 }),
    [] (const auto& instance) { return std::string (instance.param.name); });

// The update thread posts the byte counter and "Exit" to the message thread and never waits
// for it: with the message loop held up, the update still runs to its end.
TEST_F (EngineFixture, the_update_never_waits_for_the_message_thread)
{
    connect ({});
    execute();
    ASSERT_TRUE (panel->waitForThreadToExit (onlyAHangMs));
    EXPECT_FALSE (probe->exitButton().isEnabled()); // posted, not yet applied
    EXPECT_EQ (boxes.boxes().size(), 1u);

    ASSERT_TRUE (dispatchUntil ([this] { return probe->exitButton().isEnabled(); }));
    EXPECT_EQ (probe->progressLabel().getText(), juce::String (probe->totalBytes()) + "/" + juce::String (probe->totalBytes()));
    EXPECT_EQ (probe->progress(), 1.0);
}

// ---------------------------------------------------------------------------------------------
// The panel destroyed (the window closed) while the update thread waits.

struct ExitCase
{
    const char* name;
    RequestKind silentTo; // the request whose answer never comes
};

void PrintTo (const ExitCase& c, std::ostream* os) { *os << c.name; }

struct ExitTest : public EngineFixture, public ::testing::WithParamInterface<ExitCase>
{
};

TEST_P (ExitTest, ends_the_wait_at_once_sending_and_showing_nothing_more)
{
    const auto& c = GetParam();
    PedalBehaviour pedal;
    pedal.faults = { FaultRule { c.silentTo, 1, 0, silent } };
    connect (pedal);

    // Every other request is answered before its first poll, so the first poll is the wait.
    // It lasts until the update is asked to exit; a poll after that means the wait went on.
    PollHeldUntilExit held;
    held.updating = panel.get();
    poll.onPoll = [this, &held] {
        device->advanceClock (1);
        held.poll();
    };
    execute();

    ASSERT_TRUE (dispatchUntil ([&] { return held.waiting.load(); }));

    const auto sentBefore = received().size();
    const auto pollsBefore = poll.count();
    panel.reset();

    EXPECT_EQ (poll.count(), pollsBefore);
    EXPECT_EQ (held.pollsAfterExitRequest.load(), 0);
    EXPECT_EQ (received().size(), sentBefore);
    EXPECT_TRUE (boxes.boxes().empty());
    EXPECT_EQ (midi.openInputPorts(), 0);
    EXPECT_EQ (midi.openOutputPorts(), 0);
}

INSTANTIATE_TEST_SUITE_P (Waits, ExitTest,
                          ::testing::Values (ExitCase { "identity", RequestKind::identity },
                                             ExitCase { "version_up", RequestKind::versionUp },
                                             ExitCase { "erase", RequestKind::erase },
                                             ExitCase { "code_packet", RequestKind::codePacket },
                                             ExitCase { "processed", RequestKind::processed }),
                          [] (const auto& instance) { return std::string (instance.param.name); });
// The application's own polls on a timer Windows has coarsened to its 15.6 ms tick (a program
// with no visible window, or a minimised one): each of the seven waits for a chunk that is never
// answered still lasts its 1000 ms, so the time-out comes after 7 s, not after 109 s.
TEST (CoarseTimer, a_chunk_never_answered_times_out_after_its_seven_waits_of_a_thousand_milliseconds)
{
    TestServices test;
    auto owned = std::make_unique<ModelPollTimer> (ModelPollTimer::coarse (std::chrono::microseconds (15600)));
    auto& timer = *owned;
    MillisecondPollSleeper applicationPolls (std::move (owned));
    PedalBehaviour pedal;
    pedal.faults = { FaultRule { RequestKind::codePacket, 1, 0, pedalsim::FaultRule::Action::silent } };
    SimulatedPedalDevice device (test.midi, pedal, SimulatedPedalDevice::Delivery::synchronous);
    auto panel = std::make_unique<MainComponent> (
        UpdaterServices { test.midi, test.boxes, applicationPolls, test.resources, test.followers });
    MainComponentProbe probe (*panel);

    const auto start = timer.now();
    panel->buttonClicked (&probe.executeButton());
    ASSERT_TRUE (dispatchUntil ([&] { return ! panel->isThreadRunning() && probe.exitButton().isEnabled(); }));

    EXPECT_EQ (test.boxes.boxes(), (std::vector<RecordedBox> { errorBox ("Time out error(4)") }));
    const auto waited = timer.now() - start;
    EXPECT_GE (waited, std::chrono::milliseconds (7000));
    EXPECT_LE (waited, std::chrono::milliseconds (7000) + 7 * std::chrono::microseconds (15600));
    panel.reset();
}

} // namespace
