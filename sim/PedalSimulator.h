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
        late,   // the normal answer, delayMs later
        status  // this status instead of the normal answer
    };

    RequestKind kind = RequestKind::codePacket;
    int nth = 1;   // the nth request of that kind, from 1; for code packets the nth distinct packet
    int times = 1; // requests nth .. nth+times-1 (code packets: the first `times` sends of that
                   // packet); 0 means every one from nth on
    Action action = Action::silent;
    int delayMs = 0;
    int status = 0;
};

struct PedalBehaviour
{
    std::uint8_t modelCode = 0x65;
    bool versionUpMode = true;        // false: the pedal is in its normal mode
    bool echoRequests = false;        // every received message is looped back first
    bool noiseBetweenReplies = false; // unsolicited and malformed messages before every reply
    int replyDelayMs = 0;             // every answer this much later
    double linkBytesPerSecond = 0.0;  // > 0: answers wait for the request's transfer time
    std::vector<FaultRule> faults;
};

class PedalSimulator
{
public:
    using Sender = std::function<void (const std::uint8_t* message, int length)>;

    explicit PedalSimulator (PedalBehaviour behaviour = {});

    // Where answers go (F0 ... F7 each).
    void setSender (Sender sender);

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

    bool writeCapture (const std::string& syxPath) const; // every received message, in order
    bool writeFlash (const std::string& path) const;      // the 4 MiB flash image

    // What the flash holds before any update: an old firmware, not erased flash.
    static std::vector<std::uint8_t> initialFlashContent();
};
} // namespace pedalsim
