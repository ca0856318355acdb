/*
 * Turns the events of an update into log lines by pairing each request with what became of it.
 * requestSending opens an exchange, requestSent records whether it left, and a reply, a failed
 * send, the next request, a lost port, an outcome or the end closes it. Packets of one region in a
 * row are also summed up, and the sum is written when another region, another kind of request or
 * an outcome follows. One mutex guards this state: public calls take it, and the private helpers
 * rely on their caller holding it, as a std::mutex cannot be locked twice by one thread.
 */
#include "log/UpdateLog.h"

#include "log/LineFormat.h"

#include "ApplicationInfo.h"

#include "images/ExpectedDigests.h"
#include "images/MyMacUtility.h"
#include "platform/OutsideText.h"
#include "protocol/DeviceFirmData.h"

#include <algorithm>
#include <cstdarg>

namespace
{

// Quoted so that a title or text with spaces, quotes or line breaks stays one line.
std::string quoted (const juce::String& text)
{
    return "\"" + outsidetext::escaped (text, outsidetext::logField).toStdString() + "\"";
}

// ": " and the failure as the terminal and the next step say it, or nothing for none.
std::string systemSaid (const PortFailure& why)
{
    const auto words = describePortFailure (why);
    return words.isEmpty() ? std::string() : ": " + words.toStdString();
}
} // namespace

UpdateLog::UpdateLog (juce::String name, Destination d, const UpdateState& s)
    : programName (name),
      logFile (std::move (name), std::move (d)),
      state (s)
{
}

UpdateLog::~UpdateLog()
{
    juce::String ending;
    {
        // The guard ends with this block because finish locks again. A run whose log never started
        // is left without a file here.
        const std::lock_guard<std::mutex> guard (lock);
        if (finished || ! logFile.hasStarted())
            return; // the file, if any, closes with it
        ending = endingLine();
    }
    finish (ending);
}

juce::String UpdateLog::endingLine() const
{
    const auto ended = state.ending();
    if (! ended)
        return "the program closed with no outcome";
    const auto& row = outcomeRow (*ended);
    // The ending the person was shown, the port's failure included, rather than the table's.
    const auto ending = endingWords (*ended, state.reach());
    // The exit code is added only when the next steps are worded for a terminal.
    if (reader != NextStepReader::terminal)
        return ending;
    return ending + ", exit code " + juce::String (row.exitCode);
}

void UpdateLog::finish()
{
    juce::String ending;
    {
        // Locked only while the ending is composed; calling the other finish with the lock held
        // would lock the mutex twice.
        const std::lock_guard<std::mutex> guard (lock);
        ending = endingLine();
    }
    finish (ending);
}

void UpdateLog::nextStepsFor (NextStepReader r)
{
    const std::lock_guard<std::mutex> guard (lock);
    reader = r;
}

juce::File UpdateLog::file() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return logFile.file();
}

std::optional<juce::String> UpdateLog::failure() const
{
    // Returned by value, so the caller can read it after the lock is released.
    const std::lock_guard<std::mutex> guard (lock);
    return logFile.failure();
}

std::vector<std::string> UpdateLog::header() const
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Reads the whole executable, so the event that starts the log waits for this, with the lock
    // held.
    const auto digest = MyMacUtility::fileDigest (exe);
    std::string images = "images (checked against these at start):";
    for (int i = 0; i < flashRegionCount; ++i)
        images += std::string (" ") + flashMap[i].resourceName + " " + ExpectedDigests::byRegion[static_cast<std::size_t> (i)];
    return {
        format ("%s update log, started %s", programName.toRawUTF8(),
                logFile.startedAt().formatted ("%Y-%m-%d %H:%M:%S").toRawUTF8()),
        "program: " + exe.getFullPathName().toStdString() + " version " + applicationInfo::version + " md5 "
            + (digest.isEmpty() ? "unreadable" : digest.toStdString()),
        images,
    };
}

void UpdateLog::startIfNeeded()
{
    // The caller holds the lock, and header() runs under it too, so neither may call a public
    // method that locks.
    logFile.startIfNeeded ([this] { return header(); });
}

bool UpdateLog::start()
{
    const std::lock_guard<std::mutex> guard (lock);
    startIfNeeded();
    // Flushed so that a disk that takes no data shows up in the result. A log that goes nowhere
    // has no failure and returns true.
    logFile.flush();
    return ! logFile.failure().has_value();
}

void UpdateLog::note (const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Asks for neither a start nor a flush, unlike the port and box events: a note alone is no
    // reason to make a file.
    line (logFile.stamp() + text.toStdString());
}

void UpdateLog::noteNow (const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    line (logFile.stamp() + text.toStdString());
    // Pushes the line out of the buffer, so it is kept even if the program dies right after.
    // Before the start there is no stream and this does nothing.
    logFile.flush();
}

void UpdateLog::portOpened (bool input, int index, const juce::String& name, bool opened, const PortFailure& why)
{
    const std::lock_guard<std::mutex> guard (lock);
    startIfNeeded();
    // Ports are counted from 0 in the code and from 1 in the log: index 0 is written as port 1.
    line (logFile.stamp()
          + format ("%s port %d %s %s%s", input ? "input" : "output", index + 1, quoted (name).c_str(),
                    opened ? "opened" : "could not be opened", systemSaid (why).c_str()));
    logFile.flush();
}

void UpdateLog::requestSending (const std::uint8_t* body, int length)
{
    const std::lock_guard<std::mutex> guard (lock);
    startIfNeeded();
    // Must come before current is replaced and before the region is closed, so that the unanswered
    // send is counted in its own region.
    if (current.pending)
        closeExchange ("no answer", 0.0, false);

    Exchange next;
    next.request = LoggedRequest::decode (body, length);
    // The engine numbers the sends of a packet: the one before this left with the number the
    // state has for this address.
    const bool packet = next.request.isPacket();
    const auto before = state.lastPacketSent();
    // A resend must directly follow a packet for the same address; any other request in between
    // makes it a first send again. If the state holds send 1 for this address, this one becomes
    // send 2.
    if (packet && before && before->address == next.request.fields.address && current.request.isPacket()
        && current.request.fields.address == before->address)
    {
        next.request.send = before->send + 1;
        // Carried over so that a second acknowledgement of the same packet does not count its
        // bytes again.
        next.acknowledged = current.acknowledged;
    }

    const int packetRegion = flashRegionAt (next.request.fields.address);
    // Closing comes before startIfNone, which sets a region only when there is none. Before the
    // first packet there is nothing to sum up and no line is written.
    if (! packet || packetRegion != region.region())
        closeRegion();
    if (packet)
        region.startIfNone (packetRegion);

    current = std::move (next);
    // Pending from here on, before the bytes leave, so that a very quick reply is matched to this
    // request.
    current.pending = true;
    current.sentAt = Clock::now();
    ++requests;
}

void UpdateLog::requestSent (bool left, const PortFailure& why)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (! current.pending)
        return; // answered before the send returned
    // The wait is measured from the return of the send, so ms= leaves out the time the sending
    // took.
    current.sentAt = Clock::now();
    current.left = left;
    // A request that did not leave is closed at once; for a packet it still counts as a send, but
    // one without a time.
    if (! left)
        closeExchange (why.kind == PortFailure::Kind::none ? std::string ("not sent (the port failed, or the update was stopping)")
                                                           : "not sent" + systemSaid (why),
                       0.0, false);
}

void UpdateLog::messageReceived (const std::uint8_t* message, int length)
{
    const std::lock_guard<std::mutex> guard (lock);
    // A reply that comes in before requestSent has marked the request as left has no start time
    // yet and is logged with ms=0.0.
    const double ms = current.pending && current.left
                          ? std::chrono::duration<double, std::milli> (Clock::now() - current.sentAt).count()
                          : 0.0;
    const auto verdict = sysex::readReply (message, length, current.request.fields.modelCode);
    using K = sysex::ReplyVerdict::Kind;

    // Read here and not from the verdict: the log names the model code of a refused reply too.
    const auto identity = sysex::readIdentityReply (message, length);
    const bool identityRequest = current.request.fields.kind == sysex::RequestFields::Kind::identity;
    // An identity request is answered by any readable identity reply, a refused one included;
    // other requests are answered only by a status.
    const bool answers = current.pending && (identityRequest ? identity.has_value() : verdict.kind == K::status);
    if (answers)
    {
        // Only status 0 acknowledges. Any other status also ends the exchange, but adds no bytes
        // to the region.
        closeExchange (identity ? logtext::describeIdentityReply (*identity) : format ("status=%d", verdict.statusValue),
                       ms, true, verdict.kind == K::status && verdict.statusValue == 0);
        return;
    }

    // A status that matched no waiting request. These lines share detailLineLimit with the packet
    // and wait lines, so a flood of them cannot swell the log.
    if (verdict.kind == K::status)
    {
        // Most often the answer to an earlier send of a resent packet.
        if (detailLines++ < detailLineLimit)
            line (logFile.stamp() + format ("reply status=%d with no request waiting for it", verdict.statusValue));
        return;
    }

    // Every ignored message is counted but only the first ten are listed: 25 of them give ten
    // lines and ignored_messages=25 in the summary.
    if (++ignoredMessages <= 10)
        line (logFile.stamp()
              + format ("ignored message length=%d bytes=%s", length, logtext::hexBytes (message, length, 12).c_str()));
}

void UpdateLog::closeExchange (const std::string& outcome, double ms, bool answered, bool acknowledged)
{
    // Cleared first, so that each exchange ends once, whichever event gets here.
    current.pending = false;
    // Stamped when it ends, as every line is when it is written: ms= says how long it took.
    const auto text = logFile.stamp() + current.request.describe() + " -> " + outcome
                      + (answered ? format (" ms=%.1f", ms) : std::string());

    if (! current.request.isPacket())
    {
        // Requests other than packets are listed without a limit and flushed at once; packet lines
        // stay in the buffer until a later flush.
        line (text);
        logFile.flush();
        return;
    }

    // A 4096-byte packet unanswered at send 1 adds 0 bytes; acknowledged at send 2 it adds 4096,
    // and a further acknowledgement adds 0.
    const bool firstAcknowledgement = acknowledged && ! current.acknowledged;
    current.acknowledged = current.acknowledged || acknowledged;
    region.sendEnded (current.request.send, firstAcknowledgement ? current.request.dataBytes() : 0u,
                      answered ? std::optional<double> (ms) : std::nullopt);

    const bool plain = acknowledged && current.request.send == 1;
    // sendEnded has already counted this packet, so packets 1 to 3 of a region are listed and the
    // fourth is the first left out. Leaving out a plain packet does not use up detailLineLimit;
    // resent or unacknowledged ones are listed until that runs out, then only counted.
    if (plain && ! region.listsPlainPackets())
        region.notListed();
    else if (detailLines++ < detailLineLimit)
        line (text);
    else
        region.notListed();
}

void UpdateLog::waitBegan (const UpdateWait& wait)
{
    const std::lock_guard<std::mutex> guard (lock);
    // As the resends that lead to it, listed up to the limit.
    if (detailLines++ >= detailLineLimit)
        return;
    line (logFile.stamp() + "wait: " + waitDescription (wait).toStdString());
    // Also writes out the packet lines buffered so far, so the file is up to date while the wait
    // lasts.
    logFile.flush();
}

void UpdateLog::outputFailed (const PortFailure& failure)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Only for a request that left and was waiting for its reply; a failure of the send itself
    // reaches the log through requestSent.
    if (failure.whileWaiting && current.pending && current.left)
        closeExchange ("no answer, the port went" + systemSaid (failure), 0.0, false);
}

void UpdateLog::closeRegion()
{
    // The region's name is looked up for the argument, before close resets the index.
    if (const auto summary = region.close (logtext::regionName (region.region())))
    {
        line (*summary);
        logFile.flush();
    }
}

void UpdateLog::imageChecked (const juce::String& name, const juce::String& expectedDigest,
                              const juce::String& actualDigest, bool matched)
{
    if (matched)
        return; // the header lists the digests every image was checked against
    const std::lock_guard<std::mutex> guard (lock);
    line (logFile.stamp()
          + format ("image %s md5 %s, expected %s", quoted (name).c_str(),
                    actualDigest.isEmpty() ? "none (not read whole)" : quoted (actualDigest).c_str(),
                    quoted (expectedDigest).c_str()));
}

void UpdateLog::outcomeReported (UpdateOutcome outcome, const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    startIfNeeded();
    // A request still being sent is not closed here: requestSent will report it.
    if (current.pending && current.left)
    {
        // The box follows the outcome of the exchange that led to it.
        closeExchange ("no answer", 0.0, false);
    }
    // Written before the outcome, so the packet counts stand above the line that ends them.
    closeRegion();
    const auto& row = outcomeRow (outcome);
    // Outcomes without an icon show no box and get the table's log text; the others are logged
    // with the title and text of their box.
    if (row.icon == OutcomeRow::Icon::none)
        line (logFile.stamp() + row.logEnding);
    else
        boxLine (row.icon == OutcomeRow::Icon::warning, row.title, text);
    logFile.flush();
}

void UpdateLog::boxLine (bool warning, const juce::String& title, const juce::String& text)
{
    // Apart from boxShown because outcomeReported needs it with the lock already held.
    line (logFile.stamp()
          + format ("box icon=%s title=%s text=%s", warning ? "warning" : "info", quoted (title).c_str(), quoted (text).c_str()));
}

void UpdateLog::boxShown (bool warning, const juce::String& title, const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    startIfNeeded();
    boxLine (warning, title, text);
    logFile.flush();
}

void UpdateLog::questionAsked (const juce::String& title, const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    startIfNeeded();
    line (logFile.stamp() + format ("question title=%s text=%s", quoted (title).c_str(), quoted (text).c_str()));
    // Flushed before the box opens, so the file shows the question while it waits for an answer.
    logFile.flush();
}

void UpdateLog::questionAnswered (const juce::String& title, const juce::String& button)
{
    const std::lock_guard<std::mutex> guard (lock);
    startIfNeeded();
    line (logFile.stamp() + format ("answer title=%s button=%s", quoted (title).c_str(), quoted (button).c_str()));
    logFile.flush();
}

juce::String UpdateLog::imageSetLine()
{
    return ExpectedDigests::placeholders ? "images: the project's placeholders, not firmware"
                                         : "images: the firmware set this build was configured with";
}

void UpdateLog::finish (const juce::String& ending)
{
    const std::lock_guard<std::mutex> guard (lock);
    // The first ending wins; later calls, the destructor's included, add nothing.
    if (finished)
        return;
    finished = true;
    // An explicit finish makes the file even if nothing before it did, so notes still waiting are
    // written.
    startIfNeeded();
    // Left or not, nothing more can come for this request, so it is closed before the region it
    // belongs to is summed up.
    if (current.pending)
        closeExchange ("no answer before the end", 0.0, false);
    closeRegion();
    // Each send counts as a request here, resends included.
    line (logFile.stamp() + format ("summary requests=%d ignored_messages=%d", requests, ignoredMessages));
    // A completed update needs no next steps, and a run without an outcome has none to give; both
    // go straight to the last line.
    if (const auto shown = state.ending(); shown && *shown != UpdateOutcome::completed)
    {
        // The same words the person was shown, so that the log and a request for help agree.
        const auto step = nextStep (*shown, state.reach(), reader);
        if (step.happened.isNotEmpty())
            line ((step.stopped ? "stopped at: " : "failed: ") + step.happened.toStdString());
        line ("the pedal: " + step.pedal.toStdString());
        if (step.next.isNotEmpty())
            line ("next: " + step.next.toStdString());
    }
    line ("ended: " + ending.toStdString());
    // Closing writes out the buffer and leaves no stream, so events arriving later are not
    // written.
    logFile.close();
}
