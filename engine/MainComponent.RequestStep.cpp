// MainComponent's request step, shared by every phase: one request sent and its answer taken
// from the queue in order (exchange, waitForReply, awaitAnswers), the status turned into a
// result (request, acceptStatus), and the boxes.

#include "panel/MainComponent.h"

#include "platform/MessageBoxes.h"
#include "platform/PollSleeper.h"
#include "protocol/SysExMessages.h"

namespace
{
// How often a wait asks whether the MIDI interface is still there: an unplug during a long
// wait (an erase takes seconds) ends it within a tenth of a second rather than at its limit.
constexpr int presenceCheckPolls = 100;
} // namespace

MainComponent::ExchangeOutcome MainComponent::exchange (const std::uint8_t* body, int length, int pollLimit, Send send,
                                                        const std::function<void()>& left)
{
    // Nothing is owed to a request that has not been sent: whatever has arrived by now answers
    // an earlier one that was given up on. A repeat keeps them: each answers this same request.
    if (send == Send::first)
        replyQueue.discardAll();
    lastResult = sysex::result::noAnswer;
    replyStatus.store (-1, std::memory_order_relaxed);
    services.poll.clearWake();

    // Returns once the message has left, so the polls below count the pedal's answer time
    // and not the link's transfer time. A message that could not leave is never answered.
    if (const auto sent = midiOutput->sendSysEx (body, length); ! sent.left)
    {
        if (threadShouldExit())
            return ExchangeOutcome::exitRequested;
        services.observer.outputFailed (sent.failure);
        // An interface that has gone (or whose driver stopped answering) takes nothing more:
        // sending again would only wait out more limits.
        return sent.failure.endsThePort() ? ExchangeOutcome::portGone : ExchangeOutcome::notSent;
    }
    if (left)
        left();

    const auto waited = waitForReply (pollLimit);
    if (threadShouldExit())
        return ExchangeOutcome::exitRequested;
    if (waited == ExchangeOutcome::portGone)
        services.observer.outputFailed (portLost);
    return waited;
}

bool MainComponent::takeReply()
{
    std::int32_t outcome = -1;
    if (! replyQueue.pop (outcome))
        return false;
    replyStatus.store (outcome, std::memory_order_relaxed);
    return true;
}

MainComponent::ExchangeOutcome MainComponent::waitForReply (int pollLimit)
{
    // Counted in polls of 1 ms each, ended early by an arriving answer. The wait starts here,
    // once the request has left: the polls count the pedal's answer time alone.
    services.poll.startWait();
    for (int polls = 0;; ++polls)
    {
        if (takeReply())
            return ExchangeOutcome::status;
        if (threadShouldExit())
            return ExchangeOutcome::exitRequested;
        if (polls == pollLimit)
            return ExchangeOutcome::timeOut;
        if (polls > 0 && polls % presenceCheckPolls == 0 && portsGone())
            return ExchangeOutcome::portGone;
        services.poll.sleepOnePoll();
    }
}

bool MainComponent::portsGone()
{
    // Asked without sending: an answer cannot come through an interface that has gone.
    auto gone = midiOutput->checkPresence();
    if (! gone.endsThePort() && midiInput != nullptr && ! midiInput->stillPresent())
        gone = { PortFailure::Kind::gone, {}, "input \"" + midiInputName + "\"" };
    if (! gone.endsThePort())
        return false;
    gone.whileWaiting = true;
    portLost = gone;
    return true;
}

int MainComponent::awaitAnswers (int count, int quietPolls)
{
    // In turn, one quiet window each: answers come in the order the pedal got the requests,
    // so once a window passes without one, the rest are not coming soon either.
    // An interface gone meanwhile is told by the next request's send or wait.
    for (; count > 0 && ! threadShouldExit(); --count)
        if (waitForReply (quietPolls) != ExchangeOutcome::status)
            break;
    return count;
}

void MainComponent::awaitAnswersStillOwed (int owed, std::uint32_t address, int answeredSend)
{
    // Those that do not come are given up on, not kept owed: were they truly lost, every later
    // answer would be taken for an earlier send. But not before a long quiet: an answer that is
    // merely late, taken for the next request, would report a packet the pedal never received
    // as written. Each wait is told as it begins: seconds of silence look like a hang.
    if (owed <= 0 || threadShouldExit())
        return;
    services.observer.waitBegan ({ UpdateWait::Kind::answersOwed, address, answeredSend, owed, lateReplyWindowPolls });
    const int missing = awaitAnswers (owed, lateReplyWindowPolls);
    if (missing <= 0 || threadShouldExit())
        return;
    services.observer.waitBegan ({ UpdateWait::Kind::quiet, address, answeredSend, missing, settleQuietPolls });
    awaitAnswers (missing, settleQuietPolls);
}

namespace
{
// What each phase's failures are called: a time-out has a box of its own in every phase, and
// status 11 means "not in version-up mode" only to the version-up request and the processed
// notice; to an erase or a packet it is one refusal like any other.
struct PhaseEndings
{
    UpdateOutcome timeOut;
    std::int32_t status11Result;
    UpdateOutcome status11;
};

constexpr PhaseEndings endingsOf (UpdatePhase phase)
{
    switch (phase)
    {
        case UpdatePhase::identity:   return { UpdateOutcome::identityTimeOut, sysex::result::refused, UpdateOutcome::illegalDevice };
        case UpdatePhase::versionUp:  return { UpdateOutcome::versionUpTimeOut, sysex::result::notInVersionUpMode, UpdateOutcome::notInVersionUpMode };
        case UpdatePhase::erase:      return { UpdateOutcome::eraseTimeOut, sysex::result::refused, UpdateOutcome::transferError };
        case UpdatePhase::codePacket: return { UpdateOutcome::packetTimeOut, sysex::result::refused, UpdateOutcome::transferError };
        case UpdatePhase::processed:  return { UpdateOutcome::processedTimeOut, sysex::result::notInVersionUpMode, UpdateOutcome::transferError };
    }
    return { UpdateOutcome::transferError, sysex::result::refused, UpdateOutcome::transferError };
}
} // namespace

std::int32_t MainComponent::acceptStatus (UpdatePhase phase)
{
    auto box = UpdateOutcome::transferError;
    const auto status = replyStatus.load (std::memory_order_acquire);
    if (status != sysex::statusAccepted)
        services.observer.requestRefused (phase, status);
    switch (status)
    {
        case sysex::statusAccepted:
            lastResult = sysex::result::accepted;
            return lastResult;
        case sysex::statusRefused:
            lastResult = sysex::result::refused255;
            break;
        case sysex::statusNotInVersionUpMode:
            lastResult = endingsOf (phase).status11Result;
            box = endingsOf (phase).status11;
            break;
        default:
            lastResult = sysex::result::refused;
            break;
    }
    report (box);
    return lastResult;
}

std::int32_t MainComponent::request (const std::uint8_t* body, int length, int pollLimit, UpdatePhase phase)
{
    // From the exit request on nothing more is sent and no box is shown.
    if (threadShouldExit())
        return sysex::result::refused;
    switch (exchange (body, length, pollLimit, Send::first))
    {
        case ExchangeOutcome::exitRequested:
            return sysex::result::refused; // no box: the panel is going away
        case ExchangeOutcome::notSent:
        case ExchangeOutcome::portGone:
        case ExchangeOutcome::timeOut:
            report (endingsOf (phase).timeOut);
            return sysex::result::noAnswer;
        case ExchangeOutcome::status:
            break;
    }
    return acceptStatus (phase);
}

void MainComponent::reportTimeOut (UpdatePhase phase)
{
    report (endingsOf (phase).timeOut);
}

void MainComponent::report (UpdateOutcome outcome, const juce::String& imageWord)
{
    // Nothing is shown once the panel is going away; the observers hear only that it was.
    if (juce::Thread::getCurrentThread() == this && threadShouldExit())
        return;
    const auto& row = outcomeRow (outcome);
    const auto text = outcomeText (outcome, imageWord);
    services.observer.outcomeReported (outcome, text);
    if (row.icon != OutcomeRow::Icon::none)
        services.boxes.show (row.icon == OutcomeRow::Icon::warning ? juce::MessageBoxIconType::WarningIcon
                                                                   : juce::MessageBoxIconType::InfoIcon,
                             row.title, text);
}
