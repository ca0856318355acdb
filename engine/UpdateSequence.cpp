#include "panel/MainComponent.h"

#include "platform/MessageBoxes.h"
#include "platform/PollSleeper.h"
#include "protocol/SysExMessages.h"

namespace
{
constexpr int requestPollLimit = 30000;

// lastResult for a status in the version-up and processed phases.
std::int32_t resultForPhaseStatus (int status)
{
    switch (status)
    {
        case 0:   return 0;
        case 255: return 1;
        case 11:  return 2;
        default:  return 100;
    }
}
} // namespace

MainComponent::ExchangeOutcome MainComponent::exchange (const std::uint8_t* body, int length, int pollLimit)
{
    // Armed before sending, so that a quick reply cannot be overwritten and lost.
    lastResult = -1;
    replyStatus.store (-1, std::memory_order_relaxed);
    services.poll.clearWake();

    // Returns once the message has left, so the polls below count the pedal's answer time
    // and not the link's transfer time. A message that could not leave is never answered.
    if (! midiOutput->sendSysEx (body, length))
        return threadShouldExit() ? ExchangeOutcome::exitRequested : ExchangeOutcome::timeOut;

    const bool replied = waitForReply (pollLimit);
    if (threadShouldExit())
        return ExchangeOutcome::exitRequested;
    return replied ? ExchangeOutcome::status : ExchangeOutcome::timeOut;
}

bool MainComponent::waitForReply (int pollLimit)
{
    // Counted in polls, not measured on a clock: the limit is a number of polls of at most
    // 1 ms, each ended early by a stored reply.
    for (int polls = 0; replyStatus.load (std::memory_order_acquire) == -1 && ! threadShouldExit(); )
    {
        if (polls == pollLimit)
            break;
        services.poll.sleepOnePoll();
        ++polls;
    }
    return replyStatus.load (std::memory_order_acquire) != -1;
}

void MainComponent::run()
{
    auto phase = [this] (const std::uint8_t* body, int length, const char* timeOutMessage,
                         const char* message11) -> bool {
        if (threadShouldExit())
            return false;
        const auto outcome = exchange (body, length, requestPollLimit);
        if (outcome == ExchangeOutcome::exitRequested)
            return false;
        if (outcome == ExchangeOutcome::timeOut)
        {
            showError (timeOutMessage);
            return false;
        }
        lastResult = resultForPhaseStatus (replyStatus.load (std::memory_order_acquire));
        if (lastResult == 0)
            return true;
        showError (lastResult == 2 ? message11 : "Transfer error occurred.");
        return false;
    };

    [&] {
        // Identity: any value but 0 refuses the device; lastResult stays -1.
        if (threadShouldExit())
            return;
        awaitingIdentity.store (true, std::memory_order_release);
        const auto identity = exchange (exd_id, static_cast<int> (sizeof (exd_id)), requestPollLimit);
        awaitingIdentity.store (false, std::memory_order_release);
        if (identity == ExchangeOutcome::exitRequested)
            return;
        if (identity == ExchangeOutcome::timeOut)
        {
            showError ("Time out error(1)");
            return;
        }
        if (replyStatus.load (std::memory_order_acquire) != 0)
        {
            showError ("Illegal device connected.");
            return;
        }

        // Read afresh for each request, as the builders of the flash process do.
        auto modelCode = [this] { return static_cast<std::uint8_t> (deviceId.load (std::memory_order_acquire)); };

        const int versionUpLength = sysex::buildManufacturerRequest (sendBuffer.get(), exd_versionup, modelCode());
        if (! phase (sendBuffer.get(), versionUpLength, "Time out error(2)", "Please set the Version-up mode."))
            return;

        createRomProcessList();
        if (romProcedure() != 0)
            return;

        const int processedLength = sysex::buildManufacturerRequest (sendBuffer.get(), exd_processed, modelCode());
        if (! phase (sendBuffer.get(), processedLength, "Time out error(5)", "Transfer error occurred."))
            return;

        showCompletion ("Firmware update completed!");
    }();

    enableExitButton();
}

void MainComponent::showError (const juce::String& message)
{
    // Nothing is shown once the panel is going away.
    if (! threadShouldExit())
        services.boxes.showError (message);
}

void MainComponent::showCompletion (const juce::String& message)
{
    if (! threadShouldExit())
        services.boxes.showCompletion (message);
}

void MainComponent::enableExitButton()
{
    if (threadShouldExit())
        return;
    // A post fails once the message loop has stopped; the panel is then going away anyway.
    juce::MessageManager::callAsync ([panel = panelForPosts] {
        if (auto* p = panel.getComponent())
            p->exitButton->setEnabled (true);
    });
}
