/*
 * Plays the part of a pedal on the far side of the updater's SysEx link, on a clock that moves
 * only through advanceClock. receive judges a message with examine, which changes nothing, then
 * counts it, looks for a fault rule, applies the accepted effect and queues the answer with a due
 * time. sendDue hands over whatever has fallen due, in order of due time and then of queuing.
 * Flash contents, counters, history and the queue are guarded by stateLock. The sender and the
 * event log run under the recursive sendLock, after stateLock is released, so they can call back
 * in.
 */
#include "sim/PedalSimulator.h"

#include "protocol/DeviceFirmData.h"
#include "protocol/SeptetCodec.h"
#include "protocol/SysExMessages.h"
#include "platform/WritableFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace pedalsim
{
namespace
{
// The protocol's numbers are the updater's; what the pedal makes of a message is its own,
// worked out here rather than through the updater's reader.
using sysex::sysexStart;
using sysex::sysexEnd;
using sysex::universalNonRealTime;
using sysex::generalInformation;
using sysex::identityRequest;
// Renamed because a helper function below is itself called identityReply.
constexpr std::uint8_t identityReplySubId = sysex::identityReply;
constexpr std::uint8_t allCall = 0x7F;
constexpr std::uint8_t functionStatus = sysex::functionStatusReply;
using sysex::functionVersionUp;
using sysex::functionCodePacket;
using sysex::functionProcessed;
using sysex::functionErase;

// Body lengths leave out F0 and F7. The four bytes are manufacturer, 00, model code and function.
// An erase adds two five-septet numbers (4 + 5 + 5 = 14), and a code packet adds address, two
// length septets and CRC around its data (4 + 5 + 2 + 5 = 16).
constexpr int manufacturerBodyLength = 4;
constexpr int eraseBodyLength = 14;
constexpr int codePacketOverhead = 16;

constexpr int kindIndex (RequestKind kind) { return static_cast<int> (kind); }

// digits is a minimum width: a larger value is printed in full, at most ten characters here, which
// fits the buffer.
std::string hex (std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf (text, sizeof (text), "0x%0*X", digits, static_cast<unsigned int> (value));
    return text;
}

// Five septets, least significant first. The fifth holds only the top four bits, so a strict
// reader refuses anything above 0x0F there.
bool readSeptets32 (const std::uint8_t* source, std::uint32_t& value)
{
    // Checked before value is touched, so a refused number leaves the caller's variable as it was.
    if (source[4] > 0x0F)
        return false;
    value = 0;
    // Septet i supplies the bits from 7 * i up. For example 00 00 08 00 00 gives 8 << 14, which is
    // 0x20000.
    for (int i = 0; i < 5; ++i)
        value |= static_cast<std::uint32_t> (source[i] & 0x7F) << (7 * i);
    return true;
}

// Each group of up to seven bytes gains one header byte holding their top bits: 7 bytes pack into
// 8, 8 bytes into 10, and 0 into 0.
constexpr int packedLengthOf (int length) { return length + (length + 6) / 7; }

// The status goes out as a SysEx data byte, so it has to stay at or below 0x7F.
std::vector<std::uint8_t> statusReply (std::uint8_t modelCode, int status)
{
    return { sysexStart, pedalManufacturer, 0x00, modelCode, functionStatus, static_cast<std::uint8_t> (status),
             sysexEnd };
}

// The model code sits in the low byte of the family code, which is how a reader tells the models
// apart.
std::vector<std::uint8_t> identityReply (std::uint8_t modelCode)
{
    return { sysexStart,      universalNonRealTime, pedalDeviceNumber, generalInformation, identityReplySubId,
             pedalManufacturer, modelCode,          pedalFamilyHigh,   pedalMember[0], pedalMember[1],
             pedalVersion[0], pedalVersion[1],      pedalVersion[2],   pedalVersion[3], sysexEnd };
}

// Zero length gives an empty vector without touching the pointer, which may then be null.
std::vector<std::uint8_t> bytesOf (const std::uint8_t* message, int length)
{
    return length > 0 ? std::vector<std::uint8_t> (message, message + length) : std::vector<std::uint8_t> {};
}
} // namespace

PedalSimulator::PedalSimulator (PedalBehaviour b)
    : behaviour (std::move (b)),
      flashMemory (initialFlashContent()),
      erasedSinceVersionUp (std::size (flashMap), false)
{
}

// Waits for a sendDue running on another thread, so an answer is not half handed over while the
// sender is exchanged.
void PedalSimulator::setSender (Sender s)
{
    const std::lock_guard<std::recursive_mutex> sending (sendLock);
    sender = std::move (s);
}

void PedalSimulator::setEventLog (EventLog log)
{
    const std::lock_guard<std::recursive_mutex> sending (sendLock);
    eventLog = std::move (log);
}

const char* PedalSimulator::kindName (RequestKind kind)
{
    switch (kind)
    {
        case RequestKind::identity:   return "identity";
        case RequestKind::versionUp:  return "versionup";
        case RequestKind::erase:      return "erase";
        case RequestKind::codePacket: return "packet";
        case RequestKind::processed:  return "processed";
        case RequestKind::unknown:    break;
    }
    return "unknown";
}

std::vector<std::uint8_t> PedalSimulator::initialFlashContent()
{
    // A fixed pseudo-random fill: an old firmware that no erase or write has touched yet.
    std::vector<std::uint8_t> content (flashSize);
    // Must not be zero: the shifts and XORs below would then produce zero forever. The constant
    // start gives each simulator the same initial flash.
    std::uint32_t state = 0x2545F491u;
    for (auto& byte : content)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t> (state >> 24);
    }
    return content;
}

// ---------------------------------------------------------------------------------------------

PedalSimulator::Verdict PedalSimulator::examine (const std::uint8_t* m, int length)
{
    // Only judges the message against the present state. receive applies the verdict later,
    // because a fault may still lose the message or turn its acceptance into a refusal.
    Verdict v;
    if (length <= 0 || m[0] != sysexStart)
    {
        v.what = "not SysEx, ignored";
        return v;
    }
    if (length >= 2 && m[1] == pedalManufacturer)
        return examineManufacturer (m, length);

    // The length test comes first, so a short message is never read past its end.
    if (length >= 5 && m[1] == universalNonRealTime && m[3] == generalInformation && m[4] == identityRequest)
    {
        // Set before the form is checked, so malformed requests and those for other devices count
        // as identity requests too, although they get no answer.
        v.kind = RequestKind::identity;
        const bool forUs = m[2] == pedalDeviceNumber || m[2] == allCall;
        if (length == 6 && m[5] == sysexEnd && forUs)
        {
            v.answered = true;
            v.what = "identity request";
        }
        else
        {
            v.what = forUs ? "malformed identity request, ignored" : "identity request for another device, ignored";
        }
        return v;
    }

    v.what = "SysEx for someone else, ignored";
    return v;
}

PedalSimulator::Verdict PedalSimulator::examineManufacturer (const std::uint8_t* m, int length)
{
    // With fewer than five bytes there is no function code, and -1 leads to the unknown kind. Such
    // a message, say F0, the manufacturer byte and F7, is still answered below, as malformed.
    Verdict v;
    const int function = length >= 5 ? m[4] : -1;
    switch (function)
    {
        // The kind is settled before any check, so a malformed or refused request is still
        // counted, and matched against fault rules, under its own function.
        case functionVersionUp:  v.kind = RequestKind::versionUp; v.what = "version-up request"; break;
        case functionCodePacket: v.kind = RequestKind::codePacket; v.what = "code packet"; break;
        case functionProcessed:  v.kind = RequestKind::processed; v.what = "processed notice"; break;
        case functionErase:      v.kind = RequestKind::erase; v.what = "erase request"; break;
        default:                 v.kind = RequestKind::unknown; v.what = "manufacturer message"; break;
    }

    // A status reply is never a request; answering it could start two pedals talking forever.
    if (function == functionStatus)
    {
        v.what = "status reply, ignored";
        return v;
    }

    // From here on the message gets an answer, be it good or bad. A refusal sets only the status
    // and the log text and leaves the effect alone.
    v.answered = true;
    const auto refuse = [&v] (int status, const char* why)
    {
        v.status = status;
        v.what += std::string (": ") + why;
        return v;
    };

    // Six bytes is the shortest complete message: F0, the four body bytes and F7. Passing this
    // check also makes the reads of m[2] and m[3] valid.
    const bool closed = length >= 6 && m[length - 1] == sysexEnd;
    if (! closed)
        return refuse (statusMalformed, "no closing F7 or too short");
    for (int i = 1; i < length - 1; ++i)
        if (m[i] > 0x7F)
            return refuse (statusMalformed, "a body byte above 0x7F");
    if (m[2] != 0x00)
        return refuse (statusMalformed, "body byte 1 is not 00");
    // Comes before the function is looked at, so a message for the other model gets this status
    // even when its function is unknown.
    if (m[3] != behaviour.modelCode)
        return refuse (statusWrongModelCode, "wrong model code");

    // The body starts after F0 and stops before F7, so a six-byte message has a body of four.
    const auto* body = m + 1;
    const int bodyLength = length - 2;
    switch (function)
    {
        case functionVersionUp:
            if (bodyLength != manufacturerBodyLength)
                return refuse (statusMalformed, "wrong length");
            // versionUpMode is how the pedal was set up. versionUpAccepted, tested by the other
            // requests, is state that an accepted version-up request turns on and an accepted
            // processed notice turns off.
            if (! behaviour.versionUpMode)
                return refuse (statusNotInVersionUpMode, "in normal mode");
            v.effect = Effect::enterVersionUp;
            return v;

        case functionProcessed:
            if (bodyLength != manufacturerBodyLength)
                return refuse (statusMalformed, "wrong length");
            if (! versionUpAccepted)
                return refuse (statusNotInVersionUpMode, "not in version-up mode");
            v.effect = Effect::leaveVersionUp;
            return v;

        case functionErase:      return examineErase (body, bodyLength, std::move (v));
        case functionCodePacket: return examineCodePacket (body, bodyLength, std::move (v));
        default:                 return refuse (statusUnknownFunction, "unknown function code");
    }
}

PedalSimulator::Verdict PedalSimulator::examineErase (const std::uint8_t* body, int bodyLength, Verdict v)
{
    // The address starts at body[4] and the size at body[9]. The length is compared first, so
    // neither read can leave the body.
    std::uint32_t address = 0, size = 0;
    if (bodyLength != eraseBodyLength || ! readSeptets32 (body + 4, address) || ! readSeptets32 (body + 9, size))
    {
        v.status = statusMalformed;
        v.what += ": malformed";
        return v;
    }
    v.what = "erase " + hex (address, 6) + " size " + hex (size, 6);
    if (! versionUpAccepted)
    {
        v.status = statusNotInVersionUpMode;
        v.what += ": not in version-up mode";
        return v;
    }
    // Finding the region that contains the address is not enough: the request has to name its
    // exact start and its full size, so part of a region or two regions at once are refused.
    const int region = flashRegionAt (address);
    if (region < 0 || flashMap[region].address != address || flashMap[region].size != size)
    {
        v.status = statusNotOneRegion;
        v.what += ": not one whole region";
        return v;
    }
    v.what += std::string (" (") + flashMap[region].name + ")";
    v.effect = Effect::eraseRegion;
    // apply erases by this index and does not check the address again.
    v.region = region;
    return v;
}

PedalSimulator::Verdict PedalSimulator::examineCodePacket (const std::uint8_t* body, int bodyLength, Verdict v)
{
    const auto refuse = [&v] (int status, const char* why)
    {
        v.status = status;
        v.what += std::string (": ") + why;
        return v;
    };

    // The CRC is located from the end of the body, so the minimum length has to be established
    // before it is read.
    std::uint32_t address = 0, crc = 0;
    if (bodyLength < codePacketOverhead || ! readSeptets32 (body + 4, address)
        || ! readSeptets32 (body + bodyLength - 5, crc))
        return refuse (statusMalformed, "malformed");

    // Low septet first, so 00 02 means 256 and the largest length is 16383. For 256 bytes the
    // packed data must take 256 + 37 = 293 bytes.
    const int length = body[9] | (body[10] << 7);
    const int packed = bodyLength - codePacketOverhead;
    v.what = "code packet " + hex (address, 6) + " length " + std::to_string (length);
    if (! versionUpAccepted)
        return refuse (statusNotInVersionUpMode, "not in version-up mode");
    if (packed != packedLengthOf (length))
        return refuse (statusPackedLengthMismatch, "packed data does not match the length field");

    // A short last group must leave the header bits of its missing bytes clear.
    const auto* septets = body + 11;
    // For 256 bytes the last group has 4, and its header is at septets[293 - 4 - 1], index 288,
    // right after 36 full groups of 8. The mask 0x7F >> 4 is 0x07, the header bits of the three
    // bytes that group lacks.
    const int lastGroupBytes = length % 7;
    if (lastGroupBytes != 0 && (septets[packed - lastGroupBytes - 1] & (0x7F >> lastGroupBytes)) != 0)
        return refuse (statusPackedLengthMismatch, "header bits set for bytes the last group does not have");

    // The length field has been matched to the packed size by now, so the buffer is exactly as
    // large as the unpacked data.
    v.data.resize (static_cast<size_t> (length));
    if (length > 0)
        Convert78 (v.data.data(), septets, packed);
    // The CRC covers the unpacked bytes, not the septets that travelled over the link.
    if (CalcCrc32 (v.data.data(), length) != crc)
        return refuse (statusCrcMismatch, "CRC mismatch");

    // Added in 64 bits, so an address near the top of the 32-bit range cannot wrap round to a
    // small end.
    const auto end = static_cast<std::uint64_t> (address) + static_cast<std::uint64_t> (length);
    if (address >= flashSize || end > flashSize)
        return refuse (statusOutsideFlash, "outside the flash");

    // The whole packet has to lie in the region where it starts. One that runs over into the next
    // is refused even if both were erased.
    const int region = flashRegionAt (address);
    if (region < 0 || end > static_cast<std::uint64_t> (flashMap[region].address) + flashMap[region].size)
        return refuse (statusNotErased, "not inside one region");
    if (! erasedSinceVersionUp[(size_t) region])
        return refuse (statusNotErased, "region not erased since the version-up");

    // Flash bits only go from 1 to 0: a byte already written can take the same value again.
    for (int i = 0; i < length; ++i)
    {
        // Only 0xFF accepts a new value. This is stricter than clearing bits: 0x0E over 0x0F is
        // refused. Resending a stored packet passes, as its bytes are equal.
        const auto stored = flashMemory[address + (std::uint32_t) i];
        if (stored != 0xFF && stored != v.data[(size_t) i])
            return refuse (statusWouldChangeWritten, "would change bytes already written");
    }

    v.effect = Effect::store;
    v.address = address;
    return v;
}

// Rules are tried in their given order and the first match wins, so an earlier rule hides a later
// one for the same request. Returns null when none applies.
const FaultRule* PedalSimulator::matchingFault (RequestKind kind, int index, int send) const
{
    for (const auto& rule : behaviour.faults)
    {
        if (rule.kind != kind)
            continue;
        // For packets, index numbers the distinct packets and times limits the sends of one
        // packet. For other kinds, times is a run of requests. With nth 5 and times 2, a packet
        // rule hits the first two sends of packet 5, and an erase rule hits erases 5 and 6. Zero
        // times means from nth on without end.
        const bool matches = kind == RequestKind::codePacket
                                 ? (rule.times == 0 ? index >= rule.nth : index == rule.nth && send <= rule.times)
                                 : index >= rule.nth && (rule.times == 0 || index < rule.nth + rule.times);
        if (matches)
            return &rule;
    }
    return nullptr;
}

// Called with stateLock held, like the other helpers of receive that change state. pending stays
// sorted by due time, since sendDue looks only at its front.
void PedalSimulator::queue (std::vector<std::uint8_t> bytes, std::int64_t due, bool answersProcessed, int historyIndex)
{
    // An answer that would fall inside a stall waits for its end.
    if (due >= stallFrom && due < stallUntil)
        due = stallUntil;
    // The running number keeps answers with equal due times in the order they were queued.
    Answer answer { due, nextOrder++, std::move (bytes), answersProcessed, historyIndex };
    if (historyIndex >= 0)
        handled[(size_t) historyIndex].answerDue = due;
    const auto later = std::upper_bound (pending.begin(), pending.end(), answer, [] (const Answer& a, const Answer& b)
                                         { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    pending.insert (later, std::move (answer));
}

// Nothing arrives during the window; what was due then comes all at once at its end. A stall from
// 1000 for 500 ms moves answers due from 1000 to 1499 to 1500. Only one window is remembered, so a
// new stall replaces the old one for answers queued later.
void PedalSimulator::stallInput (std::int64_t from, int milliseconds)
{
    stallFrom = from;
    stallUntil = from + milliseconds;
    for (auto& answer : pending)
        if (answer.due >= stallFrom && answer.due < stallUntil)
        {
            answer.due = stallUntil;
            if (answer.historyIndex >= 0)
                handled[(size_t) answer.historyIndex].answerDue = stallUntil;
        }
    // Moved answers now share a due time with others already set for the end of the stall, so the
    // order has to be restored by running number.
    std::sort (pending.begin(), pending.end(), [] (const Answer& a, const Answer& b)
               { return a.due != b.due ? a.due < b.due : a.order < b.order; });
}

void PedalSimulator::queueNoise (std::int64_t due)
{
    const auto model = behaviour.modelCode;
    // XOR 7 turns either accepted model code into the other one.
    const auto otherModel = static_cast<std::uint8_t> (model ^ 0x07);
    const std::vector<std::uint8_t> noise[] = {
        { 0x90, 0x40, 0x7F },                                            // a note-on
        { sysexStart, sysexEnd },                                        // empty SysEx
        { sysexStart, pedalManufacturer, sysexEnd },                     // too short for any reply
        { sysexStart, pedalManufacturer, 0x00, model, functionStatus },  // cut off before status and F7
        { sysexStart, 0x7D, 0x00, model, functionStatus, 0x00, sysexEnd },               // another maker
        { sysexStart, pedalManufacturer, 0x00, otherModel, functionStatus, 0x00, sysexEnd }, // wrong model code
        { sysexStart, pedalManufacturer, 0x00, model, functionVersionUp, 0x00, sysexEnd },   // not a status reply
        { sysexStart, universalNonRealTime, 0x00, generalInformation, identityRequest, sysexEnd }, // a request, not a reply
        { 0xF8 },                                                                        // timing clock
    };
    // All of it gets the due time of the reply that queueAnswer queues afterwards, so it reaches
    // the updater just before that reply.
    for (const auto& message : noise)
        queue (message, due);
}

namespace
{
bool acts (const FaultRule* fault, FaultRule::Action action) { return fault != nullptr && fault->action == action; }
} // namespace

// Returns which send of the same packet this is, and advances distinctPackets when it is a new
// one. Addresses A, A, B, A give sends 1, 2, 1, 1 and packet numbers 1, 1, 2, 3, as only the
// packet directly before is compared.
int PedalSimulator::countSend (RequestKind kind, const std::uint8_t* message, int length)
{
    if (kind != RequestKind::codePacket)
        return 1;

    // A resend carries the same address as the packet before it.
    std::uint32_t address = 0;
    // The address is at message[5] to message[9], hence ten bytes. An unreadable address counts as
    // a new packet and also keeps the next one from being taken as a resend.
    const bool readable = length >= 10 && readSeptets32 (message + 5, address);
    int send = 1;
    if (readable && havePacketAddress && address == lastPacketAddress)
        send = ++sendsOfThisPacket;
    else
    {
        ++distinctPackets;
        sendsOfThisPacket = 1;
    }
    havePacketAddress = readable;
    lastPacketAddress = address;
    return send;
}

// Relies on the checks made by examine: region and address are used here without another test.
void PedalSimulator::apply (const Verdict& v)
{
    switch (v.effect)
    {
        case Effect::enterVersionUp:
            versionUpAccepted = true;
            // Each accepted version-up request starts afresh, so regions erased before it have to
            // be erased again before packets are stored.
            std::fill (erasedSinceVersionUp.begin(), erasedSinceVersionUp.end(), false);
            break;
        case Effect::leaveVersionUp:
            versionUpAccepted = false;
            break;
        case Effect::eraseRegion:
        {
            const auto& region = flashMap[v.region];
            // 0xFF is the value that examineCodePacket lets any byte replace.
            std::fill_n (flashMemory.begin() + region.address, region.size, std::uint8_t { 0xFF });
            erasedSinceVersionUp[(size_t) v.region] = true;
            break;
        }
        case Effect::store:
            std::copy (v.data.begin(), v.data.end(), flashMemory.begin() + v.address);
            break;
        case Effect::none:
            break;
    }
}

// Returns the text to add to the log line. A silenced answer leaves before busyUntil moves, so it
// costs later requests no time, though receive has already applied the request's effect.
std::string PedalSimulator::queueAnswer (const Verdict& v, const FaultRule* fault, int answerStatus, int length)
{
    if (acts (fault, FaultRule::Action::silent))
        return " -> no answer (injected silence)";

    // The pedal works through its requests one after another, each taking the reply delay:
    // a busy one holds up all behind it, whose answers then come late and close together.
    const auto start = std::max (now, busyUntil);
    // With a reply delay of 10 ms, two requests arriving at 100 are done at 110 and 120. A busy
    // fault of 4500 ms on the first makes that 4610 and 4620.
    busyUntil = start + std::max (behaviour.replyDelayMs, 0) + (acts (fault, FaultRule::Action::busy) ? fault->delayMs : 0);

    // The time the request's own bytes need on the link is rounded up: 310 bytes at 3125 bytes per
    // second add 100 ms. This and a late fault are not put into busyUntil, so they delay this
    // answer alone, and a later answer may overtake a late one.
    std::int64_t delay = busyUntil - now;
    if (behaviour.linkBytesPerSecond > 0.0)
        delay += static_cast<std::int64_t> (std::ceil (length * 1000.0 / behaviour.linkBytesPerSecond));
    if (acts (fault, FaultRule::Action::late) && fault->delayMs > 0)
        delay += fault->delayMs;
    // The window opens at the moment this answer is due, so the answer itself is held until the
    // stall ends.
    if (acts (fault, FaultRule::Action::stall))
        stallInput (now + delay, fault->delayMs);

    // An injected status replaces even the identity reply, so the updater then gets a status
    // message to its identity request.
    const bool injected = acts (fault, FaultRule::Action::status);
    const bool identityAnswer = v.kind == RequestKind::identity && ! injected;
    if (behaviour.noiseBetweenReplies)
        queueNoise (now + delay);
    // The record that receive added just before. queue fills in its answerDue through the index
    // passed below.
    auto& record = handled.back();
    record.answered = true;
    record.status = identityAnswer ? statusAccepted : answerStatus;
    queue (identityAnswer ? identityReply (behaviour.modelCode) : statusReply (behaviour.modelCode, answerStatus),
           now + delay, v.kind == RequestKind::processed, static_cast<int> (handled.size()) - 1);

    std::string line = identityAnswer ? " -> identity reply, model code " + hex (behaviour.modelCode, 2)
                                      : " -> status " + std::to_string (answerStatus);
    if (injected)
        line += " (injected)";
    if (delay > 0)
        line += " in " + std::to_string (delay) + " ms";
    return line;
}

// Takes one whole message. A null pointer or negative length is treated as an empty message, which
// is recorded and logged but not answered.
void PedalSimulator::receive (const std::uint8_t* message, int length)
{
    if (message == nullptr || length < 0)
        length = 0;

    std::string line;
    {
        // Held only for this block. The log and the sender are called after it ends, because
        // stateLock is not recursive and a callback that reads the pedal's state would deadlock.
        const std::lock_guard<std::mutex> guard (stateLock);
        const auto v = examine (message, length);
        const int index = ++counts[kindIndex (v.kind)];
        const int send = countSend (v.kind, message, length);
        // Resends share the number of their packet, so a rule for packet 5 still means the fifth
        // packet when earlier ones were sent twice.
        const int faultIndex = v.kind == RequestKind::codePacket ? distinctPackets : index;
        // Messages that get no answer are counted but never match a rule.
        const auto* fault = v.answered ? matchingFault (v.kind, faultIndex, send) : nullptr;
        const int answerStatus = acts (fault, FaultRule::Action::status) ? fault->status : v.status;

        // Added before the answer is queued, since queueAnswer writes into the last record.
        handled.push_back ({ v.kind, send, acts (fault, FaultRule::Action::lost), false, 0, now, 0 });
        if (handled.back().lost)
        {
            // Counted above, so that the rules number requests as the updater sent them.
            line = v.what + " -> lost on the way (injected)";
        }
        else
        {
            // Lost messages do not get here, so they appear in the history but not in the capture,
            // and they are not echoed.
            received.push_back (bytesOf (message, length));
            if (behaviour.echoRequests && length > 0)
                queue (bytesOf (message, length), now);

            // A refusal changes nothing, whether the pedal or the fault made it.
            if (v.status == statusAccepted && answerStatus == statusAccepted)
                apply (v);

            line = v.what;
            if (v.kind == RequestKind::codePacket && send > 1)
                line += " (send " + std::to_string (send) + ")";
            if (v.answered)
                line += queueAnswer (v, fault, answerStatus, length);
        }
    }

    {
        const std::lock_guard<std::recursive_mutex> sending (sendLock);
        if (eventLog)
            eventLog (line);
    }
    sendDue();
}

// sendLock is held for the whole loop, so answers sent from two threads cannot change places.
// stateLock is taken only to remove one answer at a time, always after sendLock.
void PedalSimulator::sendDue()
{
    const std::lock_guard<std::recursive_mutex> sending (sendLock);
    for (;;)
    {
        Answer answer;
        {
            const std::lock_guard<std::mutex> guard (stateLock);
            if (pending.empty() || pending.front().due > now)
                return;
            // Removed from the queue before the sender runs: a sender that calls receive enters
            // this function again and must not find the same answer.
            answer = std::move (pending.front());
            pending.erase (pending.begin());
            // Set before the answer leaves, so whoever has received it also sees the flag.
            processedWasAnswered = processedWasAnswered || answer.answersProcessed;
        }
        // Without a sender the answer is dropped, yet it has left the queue and counts as given.
        if (sender)
            sender (answer.bytes.data(), static_cast<int> (answer.bytes.size()));
    }
}

// Moves the clock in one jump, then sends everything that fell due on the way, earliest first.
// Zero or a negative number leaves the clock alone but still sends what is due.
void PedalSimulator::advanceClock (int milliseconds)
{
    {
        const std::lock_guard<std::mutex> guard (stateLock);
        if (milliseconds > 0)
            now += milliseconds;
    }
    sendDue();
}

// Returns -1 when nothing is queued and 0 when an answer is already due. Passing the result to
// advanceClock reaches the next answer without skipping past it.
int PedalSimulator::millisecondsToNextAnswer() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    if (pending.empty())
        return -1;
    return static_cast<int> (std::max<std::int64_t> (0, pending.front().due - now));
}

std::vector<std::uint8_t> PedalSimulator::flash() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return flashMemory;
}

std::vector<std::vector<std::uint8_t>> PedalSimulator::receivedMessages() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return received;
}

// Includes refused, malformed and lost requests, and counts each send of a code packet.
int PedalSimulator::requestCount (RequestKind kind) const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return counts[kindIndex (kind)];
}

// Becomes true when the answer to a processed notice leaves the queue, whatever status it carries.
bool PedalSimulator::processedAnswered() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return processedWasAnswered;
}

std::vector<HandledRequest> PedalSimulator::history() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return handled;
}

namespace
{
bool writeBytes (std::FILE* out, const std::vector<std::uint8_t>& bytes)
{
    return bytes.empty() || std::fwrite (bytes.data(), 1, bytes.size(), out) == bytes.size();
}

// Made by the file's wide name on Windows (platform/WritableFile.h), so any path given works.
template <typename Write>
bool writeFile (const std::string& path, Write&& write)
{
    // An existing file at this path is replaced.
    auto made = writablefile::create (path, writablefile::IfExists::replace, writablefile::Content::bytes);
    if (made.stream == nullptr || ! write (made.stream.get()))
        return false;
    // Buffered data may reach the disk only on closing, so the result of fclose decides success.
    // The stream is released first so that its owner does not close it a second time.
    return std::fclose (made.stream.release()) == 0;
}
} // namespace

// Writes the messages in the order they arrived. stateLock is held until the file is closed, so
// receive waits meanwhile.
bool PedalSimulator::writeCapture (const std::string& syxPath) const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return writeFile (syxPath, [this] (std::FILE* out) {
        // A .syx file holds complete SysEx messages only; anything else would break its framing.
        for (const auto& m : received)
            if (m.size() >= 2 && m.front() == sysexStart && m.back() == sysexEnd && ! writeBytes (out, m))
                return false;
        return true;
    });
}

// The file is the plain flash image, with byte 0 at address 0. Regions never erased still show the
// initial fill.
bool PedalSimulator::writeFlash (const std::string& path) const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return writeFile (path, [this] (std::FILE* out) { return writeBytes (out, flashMemory); });
}
} // namespace pedalsim
