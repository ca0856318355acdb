// The update log fed as its decorators feed it: request bodies as they leave, messages as they
// arrive, boxes, in the orders the threads can produce.

#include "engine/UpdateFollowers.h"
#include "log/UpdateLog.h"
#include "protocol/DeviceFirmData.h"
#include "protocol/SysExMessages.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <regex>

namespace
{
constexpr std::uint8_t model = 0x65;

struct LogFixture : public ::testing::Test
{
    // The update's state, one per run of a program: a table's case is a run of its own.
    std::deque<UpdateState> runs = std::deque<UpdateState> (1);
    UpdateState& state() { return runs.back(); }
    void nextRun() { runs.emplace_back(); }
    std::unique_ptr<UpdateFollowers> reporting;
    juce::TemporaryFile temporary { ".log" };
    juce::File path = temporary.getFile();

    std::vector<std::uint8_t> packet (std::uint32_t address, int length = 4096)
    {
        std::vector<std::uint8_t> data (static_cast<size_t> (length), 0x5A);
        std::vector<std::uint8_t> body (static_cast<size_t> (sysex::codePacketOverhead + sysex::packedLength (length)));
        body.resize (static_cast<size_t> (sysex::buildCodePacketBody (body.data(), model, address, length, data.data())));
        return body;
    }

    static std::vector<std::uint8_t> status (int s) { return { 0xF0, 0x52, 0x00, model, 0x00, static_cast<std::uint8_t> (s), 0xF7 }; }

    // As the engine sends: a code packet that has left is numbered in the update's state, one
    // more than the send before it when that was the same packet.
    void send (UpdateLog& log, const std::vector<std::uint8_t>& body)
    {
        log.requestSending (body.data(), static_cast<int> (body.size()));
        log.requestSent (true);
        const auto request = LoggedRequest::decode (body.data(), static_cast<int> (body.size()));
        if (! request.isPacket())
            return;
        const auto before = state().lastPacketSent();
        const auto address = request.fields.address;
        state().packetSent (address, before && before->address == address ? before->send + 1 : 1);
    }

    // The update's other calls, recorded in the state before the log hears them, as the
    // programs' wiring passes them on.
    UpdateObserver& report (UpdateLog& log)
    {
        reporting = std::make_unique<UpdateFollowers> (state());
        reporting->add (log);
        return *reporting;
    }

    static void receive (UpdateLog& log, const std::vector<std::uint8_t>& message)
    {
        log.messageReceived (message.data(), static_cast<int> (message.size()));
    }

    juce::StringArray lines() const
    {
        juce::StringArray result;
        result.addLines (path.loadFileAsString());
        result.removeEmptyStrings();
        return result;
    }

    // The line that contains every one of the parts; fails the test when there is none.
    juce::String lineWith (std::initializer_list<const char*> parts) const
    {
        for (const auto& l : lines())
        {
            bool all = true;
            for (auto* p : parts)
                all = all && l.contains (p);
            if (all)
                return l;
        }
        ADD_FAILURE() << "no line with " << *parts.begin() << " in\n" << path.loadFileAsString();
        return {};
    }
};

TEST_F (LogFixture, each_exchange_is_one_line_with_its_answer_resends_and_strays_included)
{
    const auto bootAddress = static_cast<std::uint32_t> (DeviceFirmData::getBootRomDataAddress());
    const auto p1 = packet (bootAddress);
    {
        UpdateLog log ("tarq-updater", UpdateLog::Destination::file (path), state());
        log.portOpened (true, 0, "Pedal", true);

        // An answer can arrive before the send has even returned.
        log.requestSending (exd_id, 4);
        receive (log, { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, model, 0x00, 0x00, 0x00, 0x31, 0x2E, 0x32, 0x31, 0xF7 });
        log.requestSent (true);

        std::uint8_t versionUp[4];
        sysex::buildManufacturerRequest (versionUp, exd_versionup, model);
        send (log, std::vector<std::uint8_t> (versionUp, versionUp + 4));
        receive (log, { 0x90, 0x40, 0x7F });  // a stray note: not an answer
        receive (log, status (0));

        send (log, p1);                       // unanswered
        send (log, p1);                       // the same bytes again: a resend
        receive (log, status (0));
        receive (log, status (0));            // the first send's late answer

        std::uint8_t erase[sysex::eraseBodyLength];
        sysex::buildEraseBody (erase, model, static_cast<std::uint32_t> (DeviceFirmData::getFSRomDataAddress()),
                               static_cast<std::uint32_t> (DeviceFirmData::getFSRomDataSize()));
        log.requestSending (erase, sysex::eraseBodyLength);
        log.requestSent (false);              // the port failed

        report (log).outcomeReported (UpdateOutcome::eraseTimeOut, "Time out error(3)");
    } // a window's log ends when the program does

    lineWith ({ "request=identity -> reply=identity model=0x65 accepted version=\"1.21\" ms=0.0" });
    lineWith ({ "request=versionup model=0x65 -> status=0 ms=" });
    lineWith ({ "ignored message length=3 bytes=90 40 7F" });
    lineWith ({ "request=packet address=0x000000 length=4096 region=BOOT send=1 -> no answer" });
    lineWith ({ "request=packet address=0x000000 length=4096 region=BOOT send=2 -> status=0 ms=" });
    lineWith ({ "reply status=0 with no request waiting for it" });
    lineWith ({ "region=BOOT packets=1 bytes=4096 sends=2 resends=1 not_listed=0" });
    lineWith ({ "request=erase address=0x0A5000 size=0x315000 region=FS -> not sent" });
    lineWith ({ "box icon=warning title=\"ERROR\" text=\"Time out error(3)\"" });
    lineWith ({ "summary requests=5 ignored_messages=1" });
    // A window program exits 0 whatever the ending: its log gives no exit code.
    EXPECT_EQ (lines()[lines().size() - 1], "ended: failed: no answer to an erase request");

    // In the order they happened: the region's summary after its packets, before the erase.
    const auto all = lines();
    EXPECT_LT (all.indexOf (lineWith ({ "send=2 -> status=0" })), all.indexOf (lineWith ({ "region=BOOT packets=" })));
    EXPECT_LT (all.indexOf (lineWith ({ "region=BOOT packets=" })), all.indexOf (lineWith ({ "request=erase" })));
}

TEST_F (LogFixture, a_region_of_many_packets_is_summarised_and_what_went_wrong_is_still_listed)
{
    const auto fs = static_cast<std::uint32_t> (DeviceFirmData::getFSRomDataAddress());
    const int packets = DeviceFirmData::getFSRomDataSize() / 4096;
    {
        UpdateLog log ("tarq-update", UpdateLog::Destination::file (path), state());
        for (int i = 0; i < packets; ++i)
        {
            const auto body = packet (fs + static_cast<std::uint32_t> (i) * 4096);
            send (log, body);
            if (i == 100)
                send (log, body);
            receive (log, status (0));
        }
        log.finish ("completed, exit code 0");
    }

    EXPECT_LT (lines().size(), 20);
    EXPECT_LT (path.getSize(), 4096);
    lineWith ({ "address=0x0A5000", "send=1 -> status=0" });
    lineWith ({ "address=0x0A7000", "send=1 -> status=0" });
    lineWith ({ "address=0x109000", "send=1 -> no answer" });
    lineWith ({ "address=0x109000", "send=2 -> status=0" });
    const auto summary = "region=FS packets=" + juce::String (packets) + " bytes=" + juce::String (packets * 4096)
                         + " sends=" + juce::String (packets + 1) + " resends=1 not_listed=" + juce::String (packets - 4);
    lineWith ({ summary.toRawUTF8() });
    EXPECT_EQ (lines()[lines().size() - 1], "ended: completed, exit code 0");
}

TEST_F (LogFixture, a_window_closed_mid_update_says_so)
{
    {
        UpdateLog log ("tarq-updater", UpdateLog::Destination::file (path), state());
        log.portOpened (false, 1, "Pedal", true);
        send (log, packet (0));
    }
    lineWith ({ "output port 2 \"Pedal\" opened" });
    lineWith ({ "send=1 -> no answer before the end" });
    EXPECT_EQ (lines()[lines().size() - 1], "ended: the program closed with no outcome");
}

TEST_F (LogFixture, a_completion_box_is_the_ending_of_a_window_run)
{
    {
        UpdateLog log ("tarq-updater", UpdateLog::Destination::file (path), state());
        report (log).outcomeReported (UpdateOutcome::completed, "Firmware update completed!");
    }
    EXPECT_EQ (lines()[lines().size() - 1], "ended: completed");
}

TEST_F (LogFixture, a_window_closed_mid_update_is_an_interruption)
{
    {
        UpdateLog log ("tarq-updater", UpdateLog::Destination::file (path), state());
        send (log, packet (0));
        report (log).outcomeReported (UpdateOutcome::interrupted, {});
    }
    lineWith ({ "interrupted during the update" });
    EXPECT_EQ (lines()[lines().size() - 1],
               "ended: interrupted during the update; the update thread was stopped and the ports closed");
}

TEST_F (LogFixture, a_run_that_opened_nothing_and_showed_nothing_leaves_no_file)
{
    const juce::TemporaryFile folder;
    {
        UpdateLog log ("tarq-updater", UpdateLog::Destination::folder (folder.getFile()), state());
        log.note ("started");
    }
    EXPECT_FALSE (folder.getFile().exists());
}

TEST_F (LogFixture, a_log_that_cannot_be_written_takes_every_call_and_tells_its_owner_why)
{
    struct Case
    {
        UpdateLog::Destination destination;
        const char* failureSays; // nullptr: no failure to tell
    };
    const Case cases[] = {
        { UpdateLog::Destination::file (juce::File ("/nonexistent-folder/a/b.log")), "cannot write /nonexistent-folder/a/b.log: No such file or directory" },
        { UpdateLog::Destination::folder (juce::File ("/dev/null/state")), "cannot make the folder /dev/null/state" },
        // Opens, and the first lines to reach the disk fail: a full disk.
        { UpdateLog::Destination::file (juce::File ("/dev/full")), "cannot write /dev/full: No space left on device" },
        { UpdateLog::Destination::nowhere(), nullptr },
    };
    for (const auto& c : cases)
    {
        nextRun();
        UpdateLog log ("tarq-update", c.destination, state());
        EXPECT_FALSE (log.failure()) << "nothing has been written yet";
        log.portOpened (true, 0, "Pedal", true);
        send (log, packet (0));
        receive (log, status (0));
        report (log).outcomeReported (UpdateOutcome::completed, "Firmware update completed!");
        log.finish();
        if (c.failureSays == nullptr)
        {
            EXPECT_FALSE (log.failure());
            EXPECT_EQ (log.file(), juce::File());
        }
        else
        {
            ASSERT_TRUE (log.failure()) << c.destination.path.getFullPathName();
            EXPECT_TRUE (log.failure()->startsWith (c.failureSays)) << *log.failure();
        }
    }
}

TEST_F (LogFixture, a_log_that_was_written_has_no_failure)
{
    UpdateLog log ("tarq-update", UpdateLog::Destination::file (path), state());
    log.portOpened (true, 0, "Pedal", true);
    log.finish();
    EXPECT_FALSE (log.failure());
    EXPECT_EQ (log.file(), path);
}

// A reply is written when it comes, and lines of other threads can come between a request and
// its answer: the times must still only go up.
TEST_F (LogFixture, lines_are_in_time_order_when_a_stray_message_comes_between_a_request_and_its_answer)
{
    {
        UpdateLog log ("tarq-updater", UpdateLog::Destination::file (path), state());
        log.note ("before the file");
        juce::Thread::sleep (3);
        log.portOpened (true, 0, "Pedal", true);
        std::uint8_t versionUp[4];
        sysex::buildManufacturerRequest (versionUp, exd_versionup, model);
        send (log, std::vector<std::uint8_t> (versionUp, versionUp + 4));
        juce::Thread::sleep (5);
        receive (log, { 0x90, 0x40, 0x7F });
        juce::Thread::sleep (5);
        receive (log, status (0));
        juce::Thread::sleep (5);
        log.note ("after");
    }

    std::vector<double> times;
    for (const auto& l : lines())
        if (l.startsWithChar ('+'))
            times.push_back (l.substring (1).upToFirstOccurrenceOf ("s ", false, false).getDoubleValue());
    ASSERT_EQ (times.size(), 6u) << path.loadFileAsString();
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_LE (times[i - 1], times[i]) << "line " << i << " of the timed lines:\n" << path.loadFileAsString();
    EXPECT_LT (lines().indexOf (lineWith ({ "before the file" })), lines().indexOf (lineWith ({ "input port 1" })));
}

// bytes= is what the pedal took: a packet never answered, or refused, is not in its flash.
TEST_F (LogFixture, a_region_counts_the_bytes_of_acknowledged_packets_only)
{
    struct Case
    {
        const char* name;
        std::vector<int> answers; // per packet: its status, or -1 for none
        const char* summary;
    };
    const Case cases[] = {
        { "all answered", { 0, 0, 0 }, "region=BOOT packets=3 bytes=12288 " },
        { "the last unanswered", { 0, 0, -1 }, "region=BOOT packets=3 bytes=8192 " },
        { "one refused", { 0, 255, 0 }, "region=BOOT packets=3 bytes=8192 " },
        { "none answered", { -1 }, "region=BOOT packets=1 bytes=0 " },
    };
    for (const auto& c : cases)
    {
        path.deleteFile();
        nextRun();
        {
            UpdateLog log ("tarq-update", UpdateLog::Destination::file (path), state());
            for (size_t i = 0; i < c.answers.size(); ++i)
            {
                send (log, packet (static_cast<std::uint32_t> (i) * 4096));
                if (c.answers[i] >= 0)
                    receive (log, status (c.answers[i]));
            }
            report (log).outcomeReported (UpdateOutcome::packetTimeOut, "Time out error(4)");
        }
        EXPECT_TRUE (path.loadFileAsString().contains (c.summary)) << c.name << ":\n" << path.loadFileAsString();
    }

    // A packet resent and then acknowledged counts once.
    path.deleteFile();
    nextRun();
    {
        UpdateLog log ("tarq-update", UpdateLog::Destination::file (path), state());
        const auto p = packet (0);
        send (log, p);
        send (log, p);
        receive (log, status (0));
        send (log, p);
        receive (log, status (0));
        log.finish ("x");
    }
    lineWith ({ "region=BOOT packets=1 bytes=4096 sends=3" });
}

// The pedal's version bytes as they came, and never a byte that could act on a terminal.
TEST_F (LogFixture, the_identity_reply_version_is_logged_printable)
{
    struct Case
    {
        std::vector<std::uint8_t> reply;
        const char* logged;
    };
    const Case cases[] = {
        { { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, model, 0x00, 0x00, 0x00, '2', '.', '0', '3', 0xF7 }, "accepted version=\"2.03\" ms=" },
        { { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, model, 0x00, 0x00, 0x00, 0x1B, '[', '"', '\\', 0xF7 }, "accepted version=\"\\x1B[\\x22\\x5C\" ms=" },
        { { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x11, 0x00, 0x00, 0x00, 0x7F, '1', 0x00, '9', 0xF7 }, "model=0x11 refused version=\"\\x7F1\\x009\" ms=" },
        // Cut short: what is there of the version is not shown, and nothing past the end is read.
        { { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, model, 0x00, 0x00, 0x00, '1', '.', '2', 0xF7 }, "accepted version=none ms=" },
        { { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, model, 0xF7 }, "accepted version=none ms=" },
    };
    for (const auto& c : cases)
    {
        path.deleteFile();
        {
            UpdateLog log ("tarq-update", UpdateLog::Destination::file (path), state());
            log.requestSending (exd_id, 4);
            log.requestSent (true);
            // Exactly the reply's bytes on the heap: a read past them fails a sanitiser build.
            std::vector<std::uint8_t> exact (c.reply);
            log.messageReceived (exact.data(), static_cast<int> (exact.size()));
            log.finish ("x");
        }
        EXPECT_TRUE (path.loadFileAsString().contains (c.logged)) << path.loadFileAsString();
    }
}

TEST_F (LogFixture, an_image_that_fails_its_check_is_logged_with_the_digest_it_has)
{
    {
        UpdateLog log ("tarq-updater", UpdateLog::Destination::file (path), state());
        report (log).imageChecked ("BOOT", "0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef", true);
        report (log).imageChecked ("MAIN", "0123456789abcdef0123456789abcdef", "ffeeddccbbaa99887766554433221100", false);
        report (log).imageChecked ("FS", "0123456789abcdef0123456789abcdef", {}, false);
        report (log).outcomeReported (UpdateOutcome::imageDamaged, outcomeText (UpdateOutcome::imageDamaged, "Main"));
    }
    EXPECT_FALSE (path.loadFileAsString().contains ("image \"BOOT\""));
    lineWith ({ "image \"MAIN\" md5 \"ffeeddccbbaa99887766554433221100\", expected \"0123456789abcdef0123456789abcdef\"" });
    lineWith ({ "image \"FS\" md5 none (not read whole), expected \"0123456789abcdef0123456789abcdef\"" });
    EXPECT_LT (lines().indexOf (lineWith ({ "image \"MAIN\"" })), lines().indexOf (lineWith ({ "box icon=warning" })));
}

TEST_F (LogFixture, a_device_name_cannot_put_control_characters_in_the_log)
{
    {
        UpdateLog log ("tarq-updater", UpdateLog::Destination::file (path), state());
        log.portOpened (true, 0, juce::String ("Pedal\x1b]0;owned\x07\"x"), true);
    }
    lineWith ({ "input port 1 \"Pedal\\x1b]0;owned\\x07\\\"x\" opened" });
    for (const auto c : path.loadFileAsString())
        EXPECT_TRUE (c == '\n' || (c >= 0x20 && c != 0x7F)) << static_cast<int> (c);
}

} // namespace

// What the system said of the output reaches the log: at open, at a send that could not leave,
// and in the next step the log ends with.
TEST_F (LogFixture, the_systems_words_for_a_failed_output_are_logged_with_the_next_step)
{
    {
        UpdateLog log ("tarq-update", UpdateLog::Destination::file (path), state());
        log.nextStepsFor (NextStepReader::terminal);
        log.portOpened (false, 1, "Busy Synth", false, { PortFailure::Kind::busy, "Device or resource busy" });
        log.portOpened (false, 0, "Pedal", true);
        report (log).phaseStarted (UpdatePhase::identity, -1);
        log.requestSending (exd_id, 4);
        const PortFailure gone { PortFailure::Kind::gone, "The device was unplugged\"\x1b[2J (MMRESULT 6)" };
        log.requestSent (false, gone);
        report (log).outputFailed (gone);
        report (log).outcomeReported (UpdateOutcome::identityTimeOut, "Time out error(1)");
        log.finish();
    }
    // In the words the terminal and the next step use.
    lineWith ({ "output port 2 \"Busy Synth\" could not be opened: another program uses the MIDI output (the system says: "
                "\"Device or resource busy\")" });
    // Outside text stays one line, with no escape sequence reaching whoever reads the log.
    const auto sent = lineWith ({ "request=identity -> not sent: the MIDI interface is gone (the system says: \"The device "
                                  "was unplugged" });
    EXPECT_FALSE (sent.containsChar ('\x1b')) << sent;
    lineWith ({ "failed: the identity request, which could not leave: the MIDI interface is gone" });
    lineWith ({ "next: plug the MIDI interface in again, put the pedal in version-up mode if it has left it, and run "
                "tarq-update again" });
    // The ending is the failure stated, not the time-out's words for a pedal that did not answer.
    lineWith ({ "ended: failed: a request could not leave: the MIDI interface is gone (the system says: \"The device was "
                "unplugged" });
}

// An interface found gone while the pedal's answer was awaited: the request's line says so, and
// the log ends with that failure, as the terminal does, not with the time-out's table words.
TEST_F (LogFixture, a_port_gone_during_a_wait_ends_its_request_and_the_log_with_that_failure)
{
    {
        UpdateLog log ("tarq-update", UpdateLog::Destination::file (path), state());
        log.nextStepsFor (NextStepReader::terminal);
        log.portOpened (false, 0, "Pedal", true);
        report (log).phaseStarted (UpdatePhase::identity, -1);
        log.requestSending (exd_id, 4);
        log.requestSent (true);
        PortFailure gone { PortFailure::Kind::gone, {}, "input \"Pedal\"" };
        gone.whileWaiting = true;
        report (log).outputFailed (gone);
        report (log).outcomeReported (UpdateOutcome::identityTimeOut, "Time out error(1)");
        log.finish();
    }
    lineWith ({ "request=identity -> no answer, the port went: the MIDI interface is gone (input \"Pedal\")" });
    lineWith ({ "failed: the identity request, whose answer can no longer come: the MIDI interface is gone (input \"Pedal\")" });
    EXPECT_EQ (lines()[lines().size() - 1],
               "ended: failed: an answer could no longer come: the MIDI interface is gone (input \"Pedal\"), exit code 1");
}
