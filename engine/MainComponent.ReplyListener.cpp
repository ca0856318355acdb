// MainComponent::handleIncomingMidiMessage: the reply listener.

#include "panel/MainComponent.h"

#include "platform/PollSleeper.h"
#include "protocol/SysExMessages.h"

// Called on the MIDI input thread, one complete message at a time.
void MainComponent::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    const auto* accepted = replySource.load (std::memory_order_acquire);
    if (accepted == nullptr || source != accepted || ! message.isSysEx())
        return;

    const auto verdict = sysex::readReply (message.getRawData(), message.getRawDataSize(),
                                           deviceId.load (std::memory_order_relaxed));
    // An identity reply answers only the identity request, and a status reply only the others:
    // a status reply to the identity request would otherwise pass as an accepted device.
    const bool identityAwaited = awaitingIdentity.load (std::memory_order_acquire);
    switch (verdict.kind)
    {
        case sysex::ReplyVerdict::Kind::status:
            if (identityAwaited)
                return;
            replyQueue.push (verdict.statusValue);
            break;
        case sysex::ReplyVerdict::Kind::identityAccepted:
            if (! identityAwaited)
                return;
            // The model code first: whoever sees the accepting 0 must also see the code.
            deviceId.store (verdict.modelCode, std::memory_order_relaxed);
            replyQueue.push (sysex::statusAccepted);
            break;
        case sysex::ReplyVerdict::Kind::identityRefused:
            if (! identityAwaited)
                return;
            // Kept to say what answered; the verdict does not carry a refused code.
            if (const auto identity = sysex::readIdentityReply (message.getRawData(), message.getRawDataSize()))
                refusedModelCode.store (identity->modelCode, std::memory_order_release);
            replyQueue.push (sysex::identityRefusedMarker);
            break;
        case sysex::ReplyVerdict::Kind::ignored:
            return;
    }
    services.poll.wake();
}
