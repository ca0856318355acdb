// What the simulated pedal records: request counts, the capture and the event log.

#include "tests/sim/PedalTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
using namespace simtest;
using pedalsim::FaultRule;
using pedalsim::PedalBehaviour;
using pedalsim::RequestKind;

TEST (PedalRecord, counts_requests_by_kind_and_keeps_every_message_in_order)
{
    Pedal pedal;
    const std::vector<Bytes> sent { identityRequest(), { 0x90, 0x40, 0x7F }, versionUp(), { 0xF0, 0x52, 0x00 },
                                    eraseMainExample, packetExample, packetExample, processed() };
    for (const auto& m : sent)
        pedal.send (m);
    EXPECT_EQ (pedal.sim.receivedMessages(), sent);
    EXPECT_EQ (pedal.sim.requestCount (RequestKind::identity), 1);
    EXPECT_EQ (pedal.sim.requestCount (RequestKind::versionUp), 1);
    EXPECT_EQ (pedal.sim.requestCount (RequestKind::erase), 1);
    EXPECT_EQ (pedal.sim.requestCount (RequestKind::codePacket), 2);
    EXPECT_EQ (pedal.sim.requestCount (RequestKind::processed), 1);
    EXPECT_EQ (pedal.sim.requestCount (RequestKind::unknown), 2);
}

TEST (PedalRecord, the_capture_is_every_complete_sysex_message_concatenated_in_arrival_order)
{
    Pedal pedal;
    for (const auto& m : std::vector<Bytes> { identityRequest(), { 0x90, 0x40, 0x7F }, versionUp(), { 0xF0, 0x52, 0x00 },
                                              eraseMainExample, packetExample, { 0xF8 } })
        pedal.send (m);

    const std::string path = ::testing::TempDir() + "pedal_capture.syx";
    ASSERT_TRUE (pedal.sim.writeCapture (path));
    std::ifstream in (path, std::ios::binary);
    const Bytes written ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    EXPECT_EQ (written, concat ({ identityRequest(), versionUp(), eraseMainExample, packetExample }));
    std::remove (path.c_str());
}

TEST (PedalRecord, a_capture_to_an_unwritable_place_reports_failure)
{
    Pedal pedal;
    EXPECT_FALSE (pedal.sim.writeCapture ("/nonexistent-directory/capture.syx"));
    EXPECT_FALSE (pedal.sim.writeFlash ("/nonexistent-directory/flash.bin"));
}

TEST (PedalRecord, tells_when_the_processed_notice_has_been_answered)
{
    PedalBehaviour behaviour;
    behaviour.faults = { FaultRule { RequestKind::processed, 1, 1, late, 10 } };
    Pedal pedal (behaviour);
    pedal.send (versionUp());
    EXPECT_FALSE (pedal.sim.processedAnswered());
    pedal.send (processed());
    EXPECT_FALSE (pedal.sim.processedAnswered());
    pedal.advance (10);
    EXPECT_TRUE (pedal.sim.processedAnswered());
}

TEST (PedalEventLog, says_what_became_of_each_request)
{
    PedalBehaviour behaviour;
    behaviour.faults = { FaultRule { RequestKind::codePacket, 1, 1, silent } };
    Pedal pedal (behaviour);
    std::vector<std::string> lines;
    pedal.sim.setEventLog ([&lines] (const std::string& line) { lines.push_back (line); });
    pedal.send (identityRequest());
    pedal.send (versionUp());
    pedal.send (eraseMainExample);
    pedal.send (packetExample);
    pedal.send (packetExample);
    pedal.send (erase (0x23000, 0x1000));
    EXPECT_EQ (lines, (std::vector<std::string> {
                          "identity request -> identity reply, model code 0x65",
                          "version-up request -> status 0",
                          "erase 0x023000 size 0x081000 (Main) -> status 0",
                          "code packet 0x023000 length 3 -> no answer (injected silence)",
                          "code packet 0x023000 length 3 (send 2) -> status 0",
                          "erase 0x023000 size 0x001000: not one whole region -> status 23",
                      }));
}
} // namespace
