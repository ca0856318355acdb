// MainComponent::run: the four phases of an update, and Exit enabled at its end.

#include "panel/MainComponent.h"

#include "protocol/SysExMessages.h"

namespace
{
constexpr int requestPollLimit = 30000;
} // namespace

bool MainComponent::identify()
{
    // Any answer but an accepted model code refuses the device; lastResult stays -1.
    if (threadShouldExit())
        return false;
    services.observer.phaseStarted (UpdatePhase::identity, -1);
    awaitingIdentity.store (true, std::memory_order_release);
    const auto outcome = exchange (exd_id, static_cast<int> (sizeof (exd_id)), requestPollLimit, Send::first);
    awaitingIdentity.store (false, std::memory_order_release);

    if (outcome == ExchangeOutcome::exitRequested)
        return false;
    if (outcome != ExchangeOutcome::status)
        reportTimeOut (UpdatePhase::identity);
    else if (replyStatus.load (std::memory_order_acquire) != sysex::statusAccepted)
    {
        services.observer.identityRefused (refusedModelCode.load (std::memory_order_acquire));
        report (UpdateOutcome::illegalDevice);
    }
    return outcome == ExchangeOutcome::status && replyStatus.load (std::memory_order_acquire) == sysex::statusAccepted;
}

std::int32_t MainComponent::requestVersionUp()
{
    if (! threadShouldExit())
        services.observer.phaseStarted (UpdatePhase::versionUp, -1);
    const int length = sysex::buildManufacturerRequest (sendBuffer.get(), exd_versionup, modelCode());
    return request (sendBuffer.get(), length, requestPollLimit, UpdatePhase::versionUp);
}

std::int32_t MainComponent::notifyProcessed()
{
    if (! threadShouldExit())
        services.observer.phaseStarted (UpdatePhase::processed, -1);
    const int length = sysex::buildManufacturerRequest (sendBuffer.get(), exd_processed, modelCode());
    return request (sendBuffer.get(), length, requestPollLimit, UpdatePhase::processed);
}

std::uint8_t MainComponent::modelCode() const
{
    // Read afresh for each request, as the builders of the flash process do.
    return static_cast<std::uint8_t> (deviceId.load (std::memory_order_acquire));
}

void MainComponent::run()
{
    if (identify() && requestVersionUp() == sysex::result::accepted && runFlashProcess() == 0
        && notifyProcessed() == sysex::result::accepted)
        report (UpdateOutcome::completed);

    if (threadShouldExit())
        services.observer.outcomeReported (UpdateOutcome::interrupted, {});
    enableExitButton();
}

int MainComponent::runFlashProcess()
{
    createRomProcessList();
    return romProcedure();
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
