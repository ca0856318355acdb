#include "log/UpdateLog.h"

#include "images/ExpectedDigests.h"
#include "images/Md5Digest.h"
#include "protocol/DeviceFirmData.h"
#include "protocol/SysExMessages.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <tuple>

namespace
{
std::string format (const char* pattern, ...) __attribute__ ((format (printf, 1, 2)));
std::string format (const char* pattern, ...)
{
    char text[512];
    va_list args;
    va_start (args, pattern);
    std::vsnprintf (text, sizeof (text), pattern, args);
    va_end (args);
    return text;
}

// Control characters (a device's name, a file name: outside input) escaped, so that nothing
// written can act on a terminal that shows it; with quoteMarks, quotes and backslashes too.
juce::String escaped (const juce::String& text, bool quoteMarks)
{
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '\n')
            result << "\\n";
        else if (c == '\r')
            result << "\\r";
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            result << "\\x" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2);
        else if (quoteMarks && (c == '"' || c == '\\'))
            result << "\\" << juce::String::charToString (c);
        else
            result << juce::String::charToString (c);
    }
    return result;
}

// Quoted so that a title or text with spaces, quotes or line breaks stays one line.
std::string quoted (const juce::String& text)
{
    return "\"" + escaped (text, true).toStdString() + "\"";
}

std::string hexBytes (const std::uint8_t* bytes, int length, int shown)
{
    std::string text;
    for (int i = 0; i < std::min (length, shown); ++i)
        text += format ("%s%02X", i == 0 ? "" : " ", bytes[i]);
    if (length > shown)
        text += " ...";
    return text;
}

// MD5 of a file, read in pieces; empty when it cannot be read.
std::string fileDigest (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    if (! in)
        return {};
    Md5Digest md5;
    std::vector<char> buffer (1 << 16);
    while (in)
    {
        in.read (buffer.data(), static_cast<std::streamsize> (buffer.size()));
        if (in.gcount() > 0 && ! md5.add (buffer.data(), static_cast<std::size_t> (in.gcount())))
            return {};
    }
    if (in.bad())
        return {};
    const auto digest = md5.finish();
    return digest ? Md5Digest::toHex (*digest).toStdString() : std::string();
}

bool looksLikeLogName (const juce::String& name)
{
    // yyyy-mm-dd_hh-mm-ss_ ... .log
    if (name.length() < 24 || ! name.endsWith (".log"))
        return false;
    for (int i = 0; i < 19; ++i)
    {
        const auto c = name[i];
        const bool separator = i == 4 || i == 7 || i == 13 || i == 16;
        if (separator ? c != '-' : i == 10 ? c != '_' : ! juce::CharacterFunctions::isDigit (c))
            return false;
    }
    return name[19] == '_';
}

// Where a log (named as looksLikeLogName checks) stands in time: the start time in its name,
// then the number a later log of the same second was given ("-2" ... "-999"; none is 1).
std::tuple<juce::String, int, juce::String> logOrder (const juce::String& name)
{
    const auto stem = name.dropLastCharacters (4);
    const auto dash = stem.lastIndexOfChar ('-');
    const auto digits = stem.substring (dash + 1);
    const bool numbered = dash > 19 && digits.isNotEmpty() && digits.length() <= 3 && digits.containsOnly ("0123456789");
    return { name.substring (0, 19), numbered ? digits.getIntValue() : 1, name };
}

// The version bytes of an identity reply, as the pedal sent them: printable ASCII stays,
// anything else (and a quote or backslash) is escaped, so no byte reaches a reader raw.
std::string identityVersion (const std::uint8_t* message, int length)
{
    constexpr int first = 1 + sysex::identityVersionOffset; // after F0
    // The bytes must all be there, and the F7 after them.
    if (length <= first + sysex::identityVersionLength)
        return "none";
    std::string text = "\"";
    for (int i = first; i < first + sysex::identityVersionLength; ++i)
    {
        const auto c = message[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            text += static_cast<char> (c);
        else
            text += format ("\\x%02X", c);
    }
    return text + "\"";
}

std::string systemReason()
{
    return std::strerror (errno);
}
} // namespace

UpdateLog::Destination UpdateLog::Destination::stateFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    // The base directory specification ignores a relative path.
    const auto base = juce::File::isAbsolutePath (xdg)
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state");
    return folder (base.getChildFile ("tarq-updater"));
}

UpdateLog::UpdateLog (juce::String name, Destination d)
    : programName (std::move (name)),
      destination (std::move (d))
{
}

UpdateLog::~UpdateLog()
{
    juce::String ending;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (finished || ! started)
        {
            if (out != nullptr)
                std::fclose (out);
            out = nullptr;
            return;
        }
        ending = endingLine();
    }
    finish (ending);
}

juce::String UpdateLog::endingLine() const
{
    if (! lastOutcome)
        return "the program closed with no outcome";
    const auto& row = outcomeRow (*lastOutcome);
    return juce::String (row.logEnding) + ", exit code " + juce::String (row.exitCode);
}

void UpdateLog::finish()
{
    juce::String ending;
    {
        const std::lock_guard<std::mutex> guard (lock);
        ending = endingLine();
    }
    finish (ending);
}

juce::String UpdateLog::fileNameFor (const juce::String& program, juce::Time when)
{
    return when.formatted ("%Y-%m-%d_%H-%M-%S_") + program + ".log";
}

void UpdateLog::pruneFolder (const juce::File& folder, int keep)
{
    juce::Array<juce::File> logs;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.log"))
        if (looksLikeLogName (f.getFileName()))
            logs.add (f);
    std::sort (logs.begin(), logs.end(), [] (const juce::File& a, const juce::File& b) {
        return logOrder (a.getFileName()) < logOrder (b.getFileName());
    });
    for (int i = 0; i < logs.size() - keep; ++i)
        logs.getReference (i).deleteFile();
}

juce::File UpdateLog::file() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return writtenFile;
}

std::optional<juce::String> UpdateLog::failure() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return failedBecause;
}

void UpdateLog::fail (const juce::String& why)
{
    if (! failedBecause)
        failedBecause = escaped (why, false);
}

double UpdateLog::secondsSinceStart() const
{
    return std::chrono::duration<double> (Clock::now() - startedAt).count();
}

void UpdateLog::startIfNeeded()
{
    if (started)
        return;
    started = true;

    if (destination.kind == Destination::Kind::none)
    {
        waiting.clear();
        return;
    }

    juce::File target = destination.path;
    if (destination.kind == Destination::Kind::folder)
    {
        const auto& folder = destination.path;
        if (const auto made = folder.createDirectory(); made.failed())
        {
            fail ("cannot make the folder " + folder.getFullPathName() + ": " + made.getErrorMessage());
            waiting.clear();
            return;
        }
        const auto name = fileNameFor (programName, startedAtWallClock);
        target = folder.getChildFile (name);
        for (int n = 2; target.exists() && n < 1000; ++n)
            target = folder.getChildFile (name.upToLastOccurrenceOf (".log", false, false) + "-" + juce::String (n) + ".log");
    }

    // "x": never over a log of the same second written meanwhile by another copy of the program.
    out = std::fopen (target.getFullPathName().toRawUTF8(), destination.kind == Destination::Kind::folder ? "wx" : "w");
    if (out == nullptr)
    {
        fail ("cannot write " + target.getFullPathName() + ": " + systemReason());
        waiting.clear();
        return;
    }
    writtenFile = target;
    if (destination.kind == Destination::Kind::folder)
        pruneFolder (destination.path, logsKept);

    auto earlier = std::move (waiting);
    waiting.clear();
    writeHeader();
    for (const auto& l : earlier)
        line (l);
    flush();
}

void UpdateLog::writeHeader()
{
    line (format ("%s update log, started %s", programName.toRawUTF8(),
                  startedAtWallClock.formatted ("%Y-%m-%d %H:%M:%S").toRawUTF8()));
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto digest = fileDigest (exe);
    line ("program: " + exe.getFullPathName().toStdString() + " md5 " + (digest.empty() ? "unreadable" : digest));
    line (format ("images (checked against these at start): BOOT %s FS %s MAIN %s MAININFO %s PRESET %s",
                  ExpectedDigests::boot, ExpectedDigests::fs, ExpectedDigests::main, ExpectedDigests::mainInfo,
                  ExpectedDigests::preset));
}

void UpdateLog::line (const std::string& text)
{
    if (! started)
    {
        waiting.push_back (text);
        return;
    }
    if (out == nullptr)
        return;
    if (std::fputs (text.c_str(), out) < 0 || std::fputc ('\n', out) == EOF)
    {
        // A full disk or a vanished file: the update goes on without its log.
        fail ("cannot write " + writtenFile.getFullPathName() + ": " + systemReason());
        std::fclose (out);
        out = nullptr;
    }
}

void UpdateLog::flush()
{
    // Buffered lines reach the disk here: a full disk is found out here, or at the close.
    if (out != nullptr && std::fflush (out) != 0)
    {
        fail ("cannot write " + writtenFile.getFullPathName() + ": " + systemReason());
        std::fclose (out);
        out = nullptr;
    }
}

void UpdateLog::note (const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    line (format ("+%.3fs ", secondsSinceStart()) + text.toStdString());
}

void UpdateLog::portOpened (bool input, int index, const juce::String& name, bool opened)
{
    const std::lock_guard<std::mutex> guard (lock);
    startIfNeeded();
    anyPortOpened = anyPortOpened || opened;
    line (format ("+%.3fs %s port %d %s %s", secondsSinceStart(), input ? "input" : "output", index + 1,
                  quoted (name).c_str(), opened ? "opened" : "could not be opened"));
    flush();
}

int UpdateLog::regionOf (std::uint32_t address)
{
    return flashRegionAt (address);
}

const char* UpdateLog::regionName (int region)
{
    // Named by their images, as the header line names the digests.
    return region >= 0 && region < flashRegionCount ? flashMap[region].resourceName : "outside";
}

UpdateLog::Request UpdateLog::decode (const std::uint8_t* body, int length)
{
    using K = sysex::RequestFields::Kind;
    const auto fields = sysex::readRequest (body, length);

    Request r;
    r.modelCode = fields.modelCode;
    r.address = fields.address;
    r.length = static_cast<std::uint32_t> (std::max (0, length));
    switch (fields.kind)
    {
        case K::identity:   r.kind = Kind::identity; break;
        case K::versionUp:  r.kind = Kind::versionUp; break;
        case K::processed:  r.kind = Kind::processed; break;
        case K::erase:      r.kind = Kind::erase; r.length = fields.size; break;
        case K::codePacket: r.kind = Kind::packet; r.length = static_cast<std::uint32_t> (fields.dataLength); break;
        case K::unknown:
            // Only a request of no known kind is described by its bytes.
            r.body.assign (body, body + std::max (0, length));
            break;
    }
    return r;
}

std::string UpdateLog::describe (const Request& r) const
{
    switch (r.kind)
    {
        case Kind::identity:  return "request=identity";
        case Kind::versionUp: return format ("request=versionup model=0x%02X", r.modelCode);
        case Kind::processed: return format ("request=processed model=0x%02X", r.modelCode);
        case Kind::erase:
            return format ("request=erase address=0x%06" PRIX32 " size=0x%06" PRIX32 " region=%s", r.address, r.length,
                           regionName (regionOf (r.address)));
        case Kind::packet:
            return format ("request=packet address=0x%06" PRIX32 " length=%" PRIu32 " region=%s send=%d", r.address,
                           r.length, regionName (regionOf (r.address)), r.send);
        case Kind::unknown: break;
    }
    return format ("request=unknown length=%" PRIu32 " bytes=%s", r.length,
                   hexBytes (r.body.data(), static_cast<int> (r.body.size()), 8).c_str());
}

void UpdateLog::requestSending (const std::uint8_t* body, int length)
{
    const std::lock_guard<std::mutex> guard (lock);
    startIfNeeded();
    if (current.pending)
        closeExchange ("no answer", 0.0, false);

    auto next = decode (body, length);
    // A resend is the very bytes sent before; kept once, not copied again per request.
    const auto size = static_cast<std::size_t> (std::max (0, length));
    const bool resend = lastBody.size() == size && std::equal (body, body + size, lastBody.begin());
    if (resend)
    {
        next.send = current.send + 1;
        next.acknowledged = current.acknowledged;
    }
    lastBody.assign (body, body + size);

    if (next.kind != Kind::packet || regionOf (next.address) != region.region)
        closeRegion();
    if (next.kind == Kind::packet && region.region == -1)
        region.region = regionOf (next.address);

    current = std::move (next);
    current.pending = true;
    current.sentAt = Clock::now();
    ++requests;

}

void UpdateLog::requestSent (bool left)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (! current.pending)
        return; // answered before the send returned
    current.sentAt = Clock::now();
    current.left = left;
    if (! left)
        closeExchange ("not sent (the port failed, or the update was stopping)", 0.0, false);
}

void UpdateLog::messageReceived (const std::uint8_t* message, int length)
{
    const std::lock_guard<std::mutex> guard (lock);
    const double ms = current.pending && current.left
                          ? std::chrono::duration<double, std::milli> (Clock::now() - current.sentAt).count()
                          : 0.0;
    const auto verdict = sysex::readReply (message, length, current.modelCode);
    using K = sysex::ReplyVerdict::Kind;

    const bool identityReply = verdict.kind == K::identityAccepted || verdict.kind == K::identityRefused;
    const bool answers = current.pending
                         && (current.kind == Kind::identity ? identityReply : verdict.kind == K::status);
    if (answers)
    {
        // The model code of a refused identity reply is read here: the reader keeps only an accepted one.
        const int model = verdict.kind == K::identityAccepted ? verdict.modelCode : length > 6 ? message[6] : -1;
        closeExchange (identityReply ? format ("reply=identity model=0x%02X %s version=%s", model & 0xFF,
                                               verdict.kind == K::identityAccepted ? "accepted" : "refused",
                                               identityVersion (message, length).c_str())
                                     : format ("status=%d", verdict.statusValue),
                       ms, true, verdict.kind == K::status && verdict.statusValue == 0);
        return;
    }

    if (verdict.kind == K::status)
    {
        // Most often the answer to an earlier send of a resent packet.
        if (detailLines++ < detailLineLimit)
            line (format ("+%.3fs reply status=%d with no request waiting for it", secondsSinceStart(),
                          verdict.statusValue));
        return;
    }

    if (++ignoredMessages <= 10)
        line (format ("+%.3fs ignored message length=%d bytes=%s", secondsSinceStart(), length,
                      hexBytes (message, length, 12).c_str()));
}

void UpdateLog::closeExchange (const std::string& outcome, double ms, bool answered, bool acknowledged)
{
    current.pending = false;
    // Stamped when it ends, as every line is when it is written: ms= says how long it took.
    const auto text = format ("+%.3fs ", secondsSinceStart()) + describe (current) + " -> " + outcome
                      + (answered ? format (" ms=%.1f", ms) : std::string());

    if (current.kind != Kind::packet)
    {
        line (text);
        flush();
        return;
    }

    if (current.send == 1)
        ++region.packets;
    // Only what the pedal took counts: a packet never answered is not in its flash.
    if (acknowledged && ! current.acknowledged)
    {
        current.acknowledged = true;
        region.bytes += current.length;
    }
    ++region.sends;
    if (answered)
    {
        region.slowestMs = std::max (region.slowestMs, ms);
        region.totalMs += ms;
        ++region.timed;
    }

    const bool plain = acknowledged && current.send == 1;
    if (plain && region.packets > packetsListedPerRegion)
        ++region.unlisted;
    else if (detailLines++ < detailLineLimit)
        line (text);
    else
        ++region.unlisted;
}

void UpdateLog::closeRegion()
{
    if (region.region != -1 && region.packets > 0)
    {
        line (format ("region=%s packets=%d bytes=%" PRIu64 " sends=%d resends=%d not_listed=%d slowest_ms=%.1f average_ms=%.1f",
                      regionName (region.region), region.packets, region.bytes, region.sends,
                      region.sends - region.packets, region.unlisted, region.slowestMs,
                      region.timed > 0 ? region.totalMs / region.timed : 0.0));
        flush();
    }
    region = {};
}

void UpdateLog::imageChecked (const juce::String& name, const juce::String& expectedDigest,
                              const juce::String& actualDigest, bool matched)
{
    if (matched)
        return; // the header lists the digests every image was checked against
    const std::lock_guard<std::mutex> guard (lock);
    line (format ("+%.3fs image %s md5 %s, expected %s", secondsSinceStart(), quoted (name).c_str(),
                  actualDigest.isEmpty() ? "none (not read whole)" : quoted (actualDigest).c_str(),
                  quoted (expectedDigest).c_str()));
}

void UpdateLog::outcomeReported (UpdateOutcome outcome, const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    startIfNeeded();
    if (current.pending && current.left)
    {
        // The box follows the outcome of the exchange that led to it.
        closeExchange ("no answer", 0.0, false);
    }
    closeRegion();
    lastOutcome = outcome;
    const auto& row = outcomeRow (outcome);
    if (row.icon == OutcomeRow::Icon::none)
        line (format ("+%.3fs %s", secondsSinceStart(), row.logEnding));
    else
        line (format ("+%.3fs box icon=%s title=%s text=%s", secondsSinceStart(),
                      row.icon == OutcomeRow::Icon::warning ? "warning" : "info", quoted (row.title).c_str(),
                      quoted (text).c_str()));
    flush();
}

void UpdateLog::finish (const juce::String& ending)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (finished)
        return;
    finished = true;
    startIfNeeded();
    if (current.pending)
        closeExchange ("no answer before the end", 0.0, false);
    closeRegion();
    line (format ("+%.3fs summary requests=%d ignored_messages=%d", secondsSinceStart(), requests, ignoredMessages));
    line ("ended: " + ending.toStdString());
    if (out != nullptr && std::fclose (out) != 0)
        fail ("cannot write " + writtenFile.getFullPathName() + ": " + systemReason());
    out = nullptr;
}

