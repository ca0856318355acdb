#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A pedal in software: it answers the updater's SysEx requests as the real pedal does, keeps
// a model of the pedal's 4 MiB flash, records every message it receives, and can be told to
// misbehave (stay silent, answer late, answer a given status, echo, send noise).
namespace pedalsim
{
enum class RequestKind
{
    identity,
    versionUp,
    erase,
    codePacket,
    processed,
    unknown
};

struct FaultRule
{
    enum class Action
    {
        silent, // no answer at all
        late,   // the normal answer, delayMs later, overtaking the answers sent meanwhile
        status, // this status instead of the normal answer
        busy,   // the pedal takes delayMs over this request, and every request behind it waits
        lost,   // the request is lost on the way: no effect, no answer
        stall   // the updater's input stalls delayMs from this answer on: it and every answer
                // due meanwhile arrive together
    };

    RequestKind kind = RequestKind::codePacket;
    int nth = 1;   // the nth request of that kind, from 1; for code packets the nth distinct packet
    int times = 1; // requests nth .. nth+times-1 (code packets: the first `times` sends of that
                   // packet); 0 means every one from nth on
    Action action = Action::silent;
    int delayMs = 0;
    int status = 0;
};

// What became of one request, in the order the pedal was sent them.
struct HandledRequest
{
    RequestKind kind = RequestKind::unknown;
    int send = 1;           // which send of the same code packet; 1 for every other kind
    bool lost = false;      // never arrived: no effect, no answer
    bool answered = false;  // an answer was queued
    int status = 0;         // the status answered (0 for an identity reply)
    std::int64_t receivedAt = 0; // the pedal's clock, in ms
    std::int64_t answerDue = 0;  // when its answer reaches the updater
};

struct PedalBehaviour
{
    std::uint8_t modelCode = 0x65;
    bool versionUpMode = true;        // false: the pedal is in its normal mode
    bool echoRequests = false;        // every received message is looped back first
    bool noiseBetweenReplies = false; // unsolicited and malformed messages before every reply
    int replyDelayMs = 0;             // each request takes this long, one after another, before its answer leaves
    double linkBytesPerSecond = 0.0;  // > 0: answers wait for the request's transfer time
    std::vector<FaultRule> faults;
};

// The statuses the pedal answers. Everything but statusAccepted is a refusal; a refused
// request changes nothing.
inline constexpr int statusAccepted = 0;
inline constexpr int statusNotInVersionUpMode = 11;   // erase, packet or notice before an accepted version-up; version-up in normal mode
inline constexpr int statusMalformed = 20;            // no closing F7, a byte above 0x7F, wrong length for its kind, a fifth septet above 0x0F
inline constexpr int statusWrongModelCode = 21;       // body byte 2 is not this pedal's model code
inline constexpr int statusUnknownFunction = 22;      // a function code this pedal does not take
inline constexpr int statusNotOneRegion = 23;         // an erase that is not exactly one whole region of the flash map
inline constexpr int statusPackedLengthMismatch = 24; // the packed data does not match the packet's length field
inline constexpr int statusCrcMismatch = 25;          // the CRC does not match the unpacked data
inline constexpr int statusOutsideFlash = 26;         // the packet reaches past the end of the 4 MiB flash
inline constexpr int statusNotErased = 27;            // the packet does not lie inside one region erased since the version-up
inline constexpr int statusWouldChangeWritten = 28;   // the packet would change bytes already written since that erase

// What the identity reply carries besides the model code (the low byte of the family code).
inline constexpr std::uint8_t pedalDeviceNumber = 0x00;
inline constexpr std::uint8_t pedalManufacturer = 0x52;
inline constexpr std::uint8_t pedalFamilyHigh = 0x00;
inline constexpr std::uint8_t pedalMember[2] = { 0x00, 0x00 };
inline constexpr std::uint8_t pedalVersion[4] = { '1', '.', '2', '1' };

// Every public function may be called from any thread. Answers are sent without the state
// lock held, so a sender may deliver straight into a listener that reads the pedal.
class PedalSimulator
{
public:
    using Sender = std::function<void (const std::uint8_t* message, int length)>;
    // One line of text about each request and what became of it.
    using EventLog = std::function<void (const std::string& line)>;

    explicit PedalSimulator (PedalBehaviour behaviour = {});

    // Where answers go (F0 ... F7 each).
    void setSender (Sender sender);
    void setEventLog (EventLog log);

    // One complete message from the updater. Answers due now are sent before this returns;
    // later ones when the clock reaches them.
    void receive (const std::uint8_t* message, int length);

    // Moves the pedal's clock on and sends the answers that have become due.
    void advanceClock (int milliseconds);
    // Milliseconds until the next pending answer is due, or -1 when none is pending.
    int millisecondsToNextAnswer() const;

    std::vector<std::uint8_t> flash() const;
    std::vector<std::vector<std::uint8_t>> receivedMessages() const;
    int requestCount (RequestKind kind) const;

    // True once an answer to a processed notice has been sent, whatever its status.
    bool processedAnswered() const;
    std::vector<HandledRequest> history() const;

    bool writeCapture (const std::string& syxPath) const; // every received message, in order
    bool writeFlash (const std::string& path) const;      // the 4 MiB flash image

    // What the flash holds before any update: an old firmware, not erased flash.
    static std::vector<std::uint8_t> initialFlashContent();

    // The name used in options and logs: identity, versionup, erase, packet, processed, unknown.
    static const char* kindName (RequestKind kind);

private:
    struct Answer
    {
        std::int64_t due;
        std::uint64_t order;
        std::vector<std::uint8_t> bytes;
        bool answersProcessed;
        int historyIndex; // -1 for noise and echoes
    };

    enum class Effect
    {
        none,
        enterVersionUp,
        leaveVersionUp,
        eraseRegion,
        store
    };

    // What one message means to the pedal, worked out before any fault is applied.
    struct Verdict
    {
        RequestKind kind = RequestKind::unknown;
        bool answered = false; // false: the message gets no answer at all
        int status = statusAccepted;
        std::string what;
        Effect effect = Effect::none;
        int region = -1;
        std::uint32_t address = 0;
        std::vector<std::uint8_t> data;
    };

    Verdict examine (const std::uint8_t* message, int length);
    Verdict examineManufacturer (const std::uint8_t* message, int length);
    Verdict examineErase (const std::uint8_t* body, int bodyLength, Verdict v);
    Verdict examineCodePacket (const std::uint8_t* body, int bodyLength, Verdict v);
    void queue (std::vector<std::uint8_t> bytes, std::int64_t due, bool answersProcessed = false, int historyIndex = -1);
    void stallInput (std::int64_t from, int milliseconds);
    void queueNoise (std::int64_t due);
    const FaultRule* matchingFault (RequestKind kind, int index, int send) const;
    // The receive step in its parts, each called with stateLock held.
    int countSend (RequestKind kind, const std::uint8_t* message, int length); // 1, or which send of the same packet
    void apply (const Verdict& v);
    std::string queueAnswer (const Verdict& v, const FaultRule* fault, int answerStatus, int length); // says what was queued
    void sendDue();

    const PedalBehaviour behaviour;

    mutable std::mutex stateLock;
    std::vector<std::uint8_t> flashMemory;
    std::vector<bool> erasedSinceVersionUp; // one per flash map region
    bool versionUpAccepted = false;
    bool processedWasAnswered = false;
    std::int64_t now = 0;
    std::uint64_t nextOrder = 0;
    std::vector<Answer> pending; // kept sorted by (due, order)
    std::int64_t busyUntil = 0;  // the pedal works through its requests in order
    std::int64_t stallFrom = 0, stallUntil = 0; // answers due in between arrive at stallUntil
    std::vector<HandledRequest> handled;
    std::vector<std::vector<std::uint8_t>> received;
    int counts[6] {};
    bool havePacketAddress = false;
    std::uint32_t lastPacketAddress = 0;
    int distinctPackets = 0;
    int sendsOfThisPacket = 0;

    // Held while sending, so answers leave in order even when two threads flush; never held
    // together with stateLock. Recursive because a receiver may answer from inside a send.
    std::recursive_mutex sendLock;
    Sender sender;
    EventLog eventLog;
};
} // namespace pedalsim
