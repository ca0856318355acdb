#include "app/CommandLineHost.h"

#include "app/UpdaterWiring.h"
#include "log/UpdateLog.h"
#include "panel/MainComponent.h"
#include "platform/Console.h"
#include "platform/MessageBoxes.h"
#include "protocol/DeviceFirmData.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int lookEveryMs = 50;

// No one is there to press "OK": each box returns at once, and the sequence goes on to its end
// as it does when the user dismisses it. What the box said reaches the terminal as an outcome.
class UnattendedMessageBoxes final : public MessageBoxes
{
public:
    void show (juce::MessageBoxIconType, const juce::String&, const juce::String&) override {}
    // The command line has answered every question before the update starts.
    bool ask (const juce::String&, const juce::String&, const juce::String&, const juce::String&) override { return true; }
};

juce::String duration (double seconds)
{
    const auto s = static_cast<long> (seconds + 0.5);
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}
} // namespace

struct CommandLineHost::Progress
{
    juce::String activity;
    std::optional<UpdatePhase> phase;
    int region = -1;
    double phaseStartedAt = 0.0;
    bool waitSaid = false;    // plain: the long wait of this phase has had its line
    bool erasingSaid = false;
    juce::String resend;      // the last resend, shown until the bytes move on
    std::int64_t resendAtWritten = 0;
    std::int64_t lastPrinted = 0; // plain: the bytes the last progress line showed
    std::int64_t written = 0, total = 0;
    double firstBytesAt = 0.0; // when the first packet was acknowledged
    std::int64_t bytesAtFirst = 0;
    std::int64_t writtenAtRate = 0;
    double rate = 0.0;
    juce::String lastLine;
};

CommandLineHost::CommandLineHost (MidiPortLayer& m, UpdateState& s, UpdateLog& l, Output o, stoprequests::Counted& stop)
    : midi (m), state (s), log (l), output (o), stopRequests (stop)
{
    log.nextStepsFor (NextStepReader::terminal);
    if (! output.columns)
        output.columns = [stream = output.out] { return terminalColumns (stream); };
    if (! output.now)
        output.now = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };
}

juce::String CommandLineHost::waitText (UpdatePhase phase, int region, double seconds)
{
    if (seconds < longWaitSeconds || phase == UpdatePhase::codePacket)
        return {};
    juce::String request;
    switch (phase)
    {
        case UpdatePhase::identity:   request = "the identity request"; break;
        case UpdatePhase::versionUp:  request = "the version-up request"; break;
        case UpdatePhase::processed:  request = "the processed notice"; break;
        case UpdatePhase::erase:
            request = "the erase request of region "
                      + (juce::isPositiveAndBelow (region, flashRegionCount) ? juce::String (flashMap[region].name).toUpperCase()
                                                                              : juce::String ("?"));
            break;
        case UpdatePhase::codePacket: break;
    }
    return "waiting " + juce::String (static_cast<int> (seconds)) + " s for the pedal to answer " + request
           + " (it may take up to " + juce::String (answerWaitSeconds) + " s)";
}

juce::String CommandLineHost::resendText (std::uint32_t address, int send)
{
    return "packet at 0x" + juce::String::toHexString (static_cast<juce::int64> (address)).paddedLeft ('0', 6).toUpperCase()
           + " sent again, " + juce::String (send) + " of 7";
}

juce::String CommandLineHost::guardWarning (UpdatePhase phase)
{
    const juce::String left = phase == UpdatePhase::processed
                                  ? "every region is written, but the pedal would not have confirmed the end of the update"
                                  : "the pedal would be left erased but not fully written, and it would not work normally "
                                    "until an update completes";
    return "tarq-update: Ctrl-C: the update goes on. Stopping now: " + left + ". Press Ctrl-C again within "
           + juce::String (static_cast<int> (WritingGuard::confirmSeconds)) + " s to stop anyway.";
}

int CommandLineHost::terminalColumns (std::FILE* stream)
{
    if (const auto width = console::columns (stream))
        return *width;
    if (const char* columns = std::getenv ("COLUMNS"))
        if (const int n = juce::String (columns).substring (0, 6).getIntValue(); n > 0)
            return n;
    return 80;
}

void CommandLineHost::print (std::FILE* stream, const juce::String& line)
{
    clearLine();
    console::write (stream, (line + "\n").toStdString());
    std::fflush (stream);
}

void CommandLineHost::clearLine()
{
    if (! lineShown)
        return;
    // The last progress line stays on screen above what follows.
    std::fputs ("\n", output.out);
    std::fflush (output.out);
    lineShown = false;
}

void CommandLineHost::phaseStarted (UpdatePhase phase, int region)
{
    juce::String activity (phaseName (phase));
    if (juce::isPositiveAndBelow (region, static_cast<int> (std::size (flashMap))))
        activity << " " << juce::String (flashMap[region].name).toUpperCase();
    const std::lock_guard<std::mutex> guard (lock);
    events.push_back ({ activity, std::nullopt, {}, {}, {}, phase, region, state.reach().written, false, {} });
}

void CommandLineHost::progressed (std::int32_t written, std::int32_t total)
{
    // Plain lines come at each tenth of the whole, taken here packet by packet: the terminal,
    // looking every lookEveryMs, may see several tenths pass at once.
    if (output.redrawLine || total <= 0)
        return;
    const int tenth = static_cast<int> (static_cast<std::int64_t> (written) * 10 / total);
    if (tenth == lastTenth.exchange (tenth))
        return;
    const std::lock_guard<std::mutex> guard (lock);
    events.push_back ({ {}, std::nullopt, {}, {}, {}, std::nullopt, -1, written, true, {} });
}

void CommandLineHost::packetSent (std::uint32_t address, int send)
{
    if (send <= 1)
        return;
    const std::lock_guard<std::mutex> guard (lock);
    events.push_back ({ {}, std::nullopt, resendText (address, send), {}, {}, std::nullopt, -1, state.reach().written, false, {} });
}

void CommandLineHost::waitBegan (const UpdateWait& wait)
{
    const std::lock_guard<std::mutex> guard (lock);
    events.push_back ({ {}, std::nullopt, {}, waitDescription (wait), {}, std::nullopt, -1, state.reach().written, false, {} });
}

void CommandLineHost::outcomeReported (UpdateOutcome outcome, const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    events.push_back ({ {}, outcome, {}, {}, text, std::nullopt, -1, state.reach().written, false, {} });
}

std::vector<CommandLineHost::Event> CommandLineHost::takeEvents()
{
    const std::lock_guard<std::mutex> guard (lock);
    auto taken = std::move (events);
    events.clear();
    return taken;
}

void CommandLineHost::printEvents (Progress& progress, bool outcomesToo)
{
    std::vector<Event> kept;
    for (auto& e : takeEvents())
    {
        if (e.outcome && ! outcomesToo)
        {
            kept.push_back (std::move (e));
            continue;
        }
        if (e.phase)
        {
            // Plain: a region's writing ends with a line of its own, however few its packets.
            if (! output.redrawLine && progress.phase == UpdatePhase::codePacket && e.written > progress.lastPrinted)
            {
                print (output.out, "  " + bytesLine (progress, e.written));
                progress.lastPrinted = e.written;
            }
            progress.activity = e.activity;
            progress.phase = e.phase;
            progress.region = e.region;
            progress.phaseStartedAt = output.now();
            progress.waitSaid = false;
            progress.resend = {};
            if (*e.phase == UpdatePhase::erase && ! progress.erasingSaid)
            {
                progress.erasingSaid = true;
                print (output.out, "tarq-update: erasing the pedal's flash: keep the pedal connected and switched on "
                                   "until the update ends");
            }
            if (! output.redrawLine)
                print (output.out, e.activity);
            continue;
        }
        if (e.notice.isNotEmpty())
        {
            print (output.out, e.notice);
            continue;
        }
        if (e.tenth)
        {
            if (e.written != progress.lastPrinted)
                print (output.out, "  " + bytesLine (progress, e.written));
            progress.lastPrinted = e.written;
            continue;
        }
        if (e.wait.isNotEmpty())
        {
            // A line of its own in both modes, above the redrawn line: too long to share it,
            // and a wait of seconds must not look like a hang. The resend it follows was
            // answered.
            progress.resend = {};
            progress.lastLine = {};
            // The rate is measured again from here: seconds of waiting would make the time
            // left a matter of hours.
            progress.firstBytesAt = 0.0;
            progress.rate = 0.0;
            print (output.out, "  " + e.wait);
            continue;
        }
        if (! e.outcome)
        {
            progress.resend = e.resend;
            progress.resendAtWritten = e.written;
            if (! output.redrawLine)
                print (output.out, "  " + e.resend);
            continue;
        }
        const auto& row = outcomeRow (*e.outcome);
        if (row.icon == OutcomeRow::Icon::none)
            continue;
        const juce::String title (row.title);
        print (row.icon == OutcomeRow::Icon::warning ? output.err : output.out,
               title.isEmpty() ? e.text : title + ": " + e.text);
    }
    // The boxes wait for the last byte count, which the update posts before its ending.
    const std::lock_guard<std::mutex> guard (lock);
    events.insert (events.begin(), std::make_move_iterator (kept.begin()), std::make_move_iterator (kept.end()));
}

juce::String CommandLineHost::redrawnLine (const juce::String& activity, std::int64_t written, std::int64_t total,
                                          double rate, const juce::String& resend, int width)
{
    // On a narrow terminal the line gives up its parts, least needed first, rather than be cut
    // inside the time left.
    const auto percent = juce::String (total > 0 ? static_cast<int> (written * 100 / total) : 0).paddedLeft (' ', 3) + "%";
    const auto counts = juce::String (written) + "/" + juce::String (total) + " bytes";
    const auto speed = rate > 0.0 ? juce::String (rate / 1000.0, 1) + " kB/s" : juce::String();
    const auto left = rate > 0.0 ? duration (static_cast<double> (total - written) / rate) + " left" : juce::String();
    const auto join = [] (std::initializer_list<juce::String> parts, const char* gap) {
        juce::StringArray kept;
        for (const auto& part : parts)
            if (part.isNotEmpty())
                kept.add (part);
        return kept.joinIntoString (gap);
    };
    const auto full = join ({ percent, counts, speed, left }, "  ");
    const auto padded = activity.isEmpty() ? juce::String() : activity.paddedRight (' ', 16) + " ";
    std::vector<juce::String> candidates;
    if (resend.isNotEmpty())
    {
        // While a packet is sent again the bytes stand still: the resend matters more than
        // the rate or the time left.
        candidates.push_back (padded + join ({ full, resend }, "  "));
        candidates.push_back (join ({ activity, join ({ percent, counts, resend }, "  ") }, " "));
        candidates.push_back (join ({ percent, resend }, "  "));
    }
    candidates.push_back (padded + full);
    candidates.push_back (join ({ activity, full }, " "));
    candidates.push_back (join ({ activity, join ({ percent, counts, left }, "  ") }, " "));
    candidates.push_back (join ({ percent, counts, left }, "  "));
    candidates.push_back (join ({ percent, left }, "  "));
    for (const auto& c : candidates)
        if (c.length() <= width)
            return c;
    return candidates.back().substring (0, width);
}

juce::String CommandLineHost::bytesLine (const Progress& p, std::int64_t written) const
{
    const int percent = p.total > 0 ? static_cast<int> (written * 100 / p.total) : 0;
    juce::String line = juce::String (percent).paddedLeft (' ', 3) + "%  " + juce::String (written) + "/"
                        + juce::String (p.total) + " bytes";
    if (p.rate > 0.0)
        line << "  " << juce::String (p.rate / 1000.0, 1) << " kB/s  "
             << duration (static_cast<double> (p.total - written) / p.rate) << " left";
    return line;
}

void CommandLineHost::printProgress (Progress& p, bool final)
{
    const double now = output.now();
    if (p.written > 0 && p.firstBytesAt == 0.0)
    {
        p.firstBytesAt = now;
        p.bytesAtFirst = p.written;
    }

    // Measured when bytes move, so that a wait (the erases, the processed notice) does not
    // drag the figure down.
    if (p.written != p.writtenAtRate)
    {
        const double elapsed = now - p.firstBytesAt;
        p.writtenAtRate = p.written;
        p.rate = p.firstBytesAt > 0.0 && elapsed > 0.2 ? static_cast<double> (p.written - p.bytesAtFirst) / elapsed : p.rate;
    }
    if (p.resend.isNotEmpty() && p.written != p.resendAtWritten)
        p.resend = {}; // answered: the bytes moved on
    const auto wait = p.phase && ! final ? waitText (*p.phase, p.region, now - p.phaseStartedAt) : juce::String();

    if (output.redrawLine)
    {
        // Cut, never wrapped: a wrapped line would be redrawn below itself. One column is left
        // free, as some terminals wrap on writing the last one.
        const int width = std::max (1, output.columns() - 1);
        const auto full = wait.isNotEmpty()
                              ? ((p.activity.isEmpty() ? juce::String() : p.activity.paddedRight (' ', 16) + " ") + wait)
                                    .substring (0, width)
                              : redrawnLine (p.activity, p.written, p.total, p.rate, p.resend, width);
        if (full != p.lastLine || final)
        {
            console::write (output.out, ("\r" + full + "\033[K").toStdString());
            if (final)
                std::fputs ("\n", output.out);
            std::fflush (output.out);
            lineShown = ! final;
            p.lastLine = full;
        }
        return;
    }

    // Plain lines: one as a long wait starts; those at each tenth come as events.
    if (wait.isNotEmpty() && ! p.waitSaid)
    {
        p.waitSaid = true;
        print (output.out, "  " + wait);
    }
}

int CommandLineHost::run (int inputIndex, const juce::String& inputName, int outputIndex, const juce::String& outputName)
{
    return run ([&] (MidiPortLayer&) { return std::optional<Ports> (Ports { inputIndex, inputName, outputIndex, outputName }); });
}

int CommandLineHost::run (const std::function<std::optional<Ports> (MidiPortLayer&)>& choose)
{
    UnattendedMessageBoxes boxes;
    // Update thread, right after the first erase's line: the computer held or not.
    SystemHoldFollower::Voice holdVoice;
    holdVoice.tell = [this] (const juce::String& line) {
        const std::lock_guard<std::mutex> guard (lock);
        events.push_back ({ {}, std::nullopt, {}, {}, {}, std::nullopt, -1, state.reach().written, false, "tarq-update: " + line });
    };
    // The session is ending and the program with it: said now, whatever the message thread does.
    holdVoice.tellAtOnce = [this] (const juce::String& line) {
        console::write (output.err, ("\ntarq-update: " + line + "\n").toStdString());
    };
    holdVoice.hasWindow = false;
    holdVoice.sessionEndCode = cli::exitCode (cli::Ending::interrupted);
    UpdaterWiring wiring (state, midi, boxes, log, { this }, std::move (holdVoice));
    auto panel = std::make_unique<MainComponent> (wiring.services());
    Progress progress;

    // The panel has checked the images while it was built; any outcome then was about them,
    // and nothing has been opened yet.
    if (const auto refused = state.ending())
    {
        printEvents (progress, true);
        printNextStep (*refused);
        panel.reset();
        log.finish();
        return outcomeRow (*refused).exitCode;
    }

    const auto ports = choose (wiring.services().midi);
    if (stopRequests.any.load())
    {
        // Ctrl-C while the ports were being found: the update never started.
        panel.reset();
        print (output.err, "tarq-update: interrupted");
        log.finish ("interrupted before the update started, exit code "
                    + juce::String (cli::exitCode (cli::Ending::interrupted)));
        return cli::exitCode (cli::Ending::interrupted);
    }
    if (! ports)
    {
        panel.reset();
        log.finish ("no single pedal to update; nothing was written, exit code "
                    + juce::String (cli::exitCode (cli::Ending::noSinglePedal)));
        return cli::exitCode (cli::Ending::noSinglePedal);
    }
    const auto& [inputIndex, inputName, outputIndex, outputName] = *ports;
    if (! panel->chooseDevices (inputIndex, inputName, outputIndex, outputName))
    {
        print (output.err, "tarq-update: the ports chosen are no longer listed as they were");
        panel.reset();
        log.finish ("a chosen port was no longer listed; nothing was sent, exit code "
                    + juce::String (cli::exitCode (cli::Ending::portsNotUsable)));
        return cli::exitCode (cli::Ending::portsNotUsable);
    }
    log.note ("ports chosen: input " + juce::String (inputIndex + 1) + " \"" + inputName + "\", output "
              + juce::String (outputIndex + 1) + " \"" + outputName + "\"");

    auto* messageManager = juce::MessageManager::getInstance();
    auto ended = [&] { return state.ending().has_value(); };
    auto refresh = [&] {
        // The total first: a region's last line may be printed with the events.
        progress.total = state.reach().total;
        printEvents (progress, false);
        progress.written = state.reach().written;
        if (panel->isThreadRunning() || progress.written > 0)
            printProgress (progress, false);
    };

    panel->execute();
    if (! panel->isThreadRunning() && ! ended())
    {
        print (output.err, "tarq-update: the update did not start; nothing was sent");
        panel.reset();
        log.finish ("the update did not start; nothing was sent, exit code "
                    + juce::String (cli::exitCode (cli::Ending::portsNotUsable)));
        return cli::exitCode (cli::Ending::portsNotUsable);
    }
    bool interrupted = false;
    WritingGuard guard;
    for (;;)
    {
        // A stop that comes after the outcome that ended the update changes nothing.
        const bool over = ended() && ! panel->isThreadRunning();
        if (! over && stopNow (guard))
        {
            interrupted = true;
            break;
        }
        if (over)
            break;
        messageManager->runDispatchLoopUntil (lookEveryMs);
        refresh();
    }
    if (! interrupted)
        refresh();

    // As closing the window: the destructor stops the update thread and closes both ports.
    const bool wasRunning = panel->isThreadRunning();
    panel.reset();

    if (output.redrawLine && lineShown)
        printProgress (progress, true);
    if (interrupted)
    {
        print (output.err, juce::String ("tarq-update: interrupted") + (wasRunning ? "; the update was stopped and the ports closed" : ""));
        if (wasRunning)
            printNextStep (UpdateOutcome::interrupted);
        if (wasRunning)
            log.finish();
        else
            log.finish ("interrupted before the update started, exit code "
                        + juce::String (cli::exitCode (cli::Ending::interrupted)));
        return cli::exitCode (cli::Ending::interrupted);
    }
    printEvents (progress, true);
    const auto ending = *state.ending();
    if (outcomeRow (ending).icon == OutcomeRow::Icon::warning)
        printNextStep (ending);
    log.finish();
    return outcomeRow (ending).exitCode;
}

bool CommandLineHost::stopNow (WritingGuard& guard)
{
    const auto reach = state.reach();
    const bool writing = reach.eraseBegun;
    const auto phase = reach.phase.value_or (UpdatePhase::identity);
    const int interrupts = stopRequests.interrupts.load();
    const int hangups = stopRequests.hangups.load();
    const auto verdict = guard.look (interrupts, stopRequests.terminations.load(), hangups, writing, output.now());
    stopRequests.interruptsHeard.store (interrupts);
    if (verdict == WritingGuard::Verdict::warn)
    {
        print (output.err, guardWarning (phase));
        log.note ("Ctrl-C while the pedal was being written: warned, the update goes on");
    }
    // The terminal is gone: only the log can say what happened.
    if (verdict == WritingGuard::Verdict::terminalGone)
        log.note ("the terminal went away (SIGHUP) while the pedal was being written: the update goes on to its end");
    else if (verdict == WritingGuard::Verdict::stop && hangups > 0 && stopRequests.terminations.load() == 0 && ! writing)
        log.note ("the terminal went away (SIGHUP) before the pedal was written: the update stops");
    return verdict == WritingGuard::Verdict::stop;
}

void CommandLineHost::printNextStep (UpdateOutcome outcome)
{
    const auto step = nextStep (outcome, state.reach(), NextStepReader::terminal);
    const auto say = [this] (const juce::String& line) { print (output.err, "tarq-update: " + line); };
    if (step.happened.isNotEmpty())
        say ((step.stopped ? "stopped at: " : "failed: ") + step.happened);
    say ("the pedal: " + step.pedal);
    if (step.next.isNotEmpty())
        say ("next: " + step.next);
    // The log's path is printed once, by the program, when the log is complete.
}
