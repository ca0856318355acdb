/*
 * Wraps the MIDI ports and message boxes so that each call is passed on and reported to an
 * UpdateLog. The port layer opens the real port and returns it inside a logging one; input passes
 * through a logging callback placed between the port and the panel. The order of the reports
 * matters: a request is announced before it is sent, and a question before its box opens. Results
 * and failures go back to the caller unchanged.
 */
#include "log/LoggingServices.h"

#include "log/UpdateLog.h"

namespace
{
// Hears the input before the panel does: the log learns of a reply before the update thread
// can send the next request.
class LoggingCallback final : public juce::MidiInputCallback
{
public:
    LoggingCallback (juce::MidiInputCallback& p, UpdateLog& l) : panel (p), log (l) {}

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        // The log gets the raw bytes of each message, whatever they are; deciding whether they
        // answer a request is its work.
        log.messageReceived (message.getRawData(), message.getRawDataSize());
        panel.handleIncomingMidiMessage (source, message);
    }

private:
    juce::MidiInputCallback& panel;
    UpdateLog& log;
};

class LoggingInPort final : public MidiInPort
{
public:
    LoggingInPort (std::unique_ptr<LoggingCallback> c, std::unique_ptr<MidiInPort> p)
        : callback (std::move (c)), port (std::move (p))
    {
    }

    // The port goes first (declared last), so no delivery can reach a callback that is gone.
    ~LoggingInPort() override = default;

    void start() override { port->start(); }
    void stop() override { port->stop(); }
    const juce::MidiInput* source() const noexcept override { return port->source(); }
    bool stillPresent() override { return port->stillPresent(); }

private:
    std::unique_ptr<LoggingCallback> callback;
    std::unique_ptr<MidiInPort> port;
};

class LoggingOutPort final : public MidiOutPort
{
public:
    LoggingOutPort (std::unique_ptr<MidiOutPort> p, UpdateLog& l) : port (std::move (p)), log (l) {}

    SendOutcome sendSysEx (const std::uint8_t* body, int bodyLength) override
    {
        // Announced before the send, because the reply can arrive on the input callback before
        // sendSysEx returns and must find its request waiting.
        log.requestSending (body, bodyLength);
        auto sent = port->sendSysEx (body, bodyLength);
        // Tells the log whether the request left, which starts the timing of the reply or closes
        // the exchange as not sent.
        log.requestSent (sent.left, sent.failure);
        return sent;
    }
    PortFailure checkPresence() override { return port->checkPresence(); }

private:
    std::unique_ptr<MidiOutPort> port;
    UpdateLog& log;
};
} // namespace

// The ports opened here hold a reference to the log, not to this layer, so the log must outlive
// them all.
LoggingMidiPortLayer::LoggingMidiPortLayer (MidiPortLayer& i, UpdateLog& l) : inner (i), log (l) {}

juce::StringArray LoggingMidiPortLayer::getInputDeviceNames() { return inner.getInputDeviceNames(); }
juce::StringArray LoggingMidiPortLayer::getOutputDeviceNames() { return inner.getOutputDeviceNames(); }

std::unique_ptr<MidiInPort> LoggingMidiPortLayer::openInput (int index, const juce::String& name,
                                                             juce::MidiInputCallback* callback)
{
    // With no callback there are no messages to record: the inner result is returned unwrapped and
    // the opening is not logged.
    if (callback == nullptr)
        return inner.openInput (index, name, callback);
    // Made before the port, which is given its raw address. Moving the unique_ptr later does not
    // move the object, so that address stays valid inside LoggingInPort.
    auto logging = std::make_unique<LoggingCallback> (*callback, log);
    auto port = inner.openInput (index, name, logging.get());
    log.portOpened (true, index, name, port != nullptr);
    if (port == nullptr)
        return nullptr;
    return std::make_unique<LoggingInPort> (std::move (logging), std::move (port));
}

OutputOpened LoggingMidiPortLayer::openOutput (int index, const juce::String& name)
{
    auto opened = inner.openOutput (index, name);
    log.portOpened (false, index, name, opened.port != nullptr, opened.failure);
    // Only a port that opened is wrapped; otherwise the null port and its failure go back as they
    // came.
    if (opened.port != nullptr)
        opened.port = std::make_unique<LoggingOutPort> (std::move (opened.port), log);
    return opened;
}

bool LoggingMessageBoxes::ask (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                               const juce::String& secondButton)
{
    log.questionAsked (title, message);
    // Blocks until answered, with the question already in the log. True stands for the first
    // button.
    const bool first = inner.ask (title, message, firstButton, secondButton);
    log.questionAnswered (title, first ? firstButton : secondButton);
    return first;
}
