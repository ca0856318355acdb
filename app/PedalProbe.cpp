/*
 * Opens a listener on every input that will open, then takes the outputs one at a time: empties
 * the list of replies heard, sends the request and waits in short polls. The listeners fill that
 * list from MIDI callbacks while the probing thread reads it, so both sides touch it only under
 * the lock. A reply is credited to the output whose request was the last sent, which is why the
 * outputs are never asked together. Outputs that could not be asked are recorded with the step
 * that failed.
 */
#include "app/PedalProbe.h"

#include "platform/OutsideText.h"
#include "protocol/SysExMessages.h"

#include <algorithm>

namespace
{
// The version as text when every byte of it is printable, else as its bytes in hex.
juce::String versionText (const std::array<std::uint8_t, sysex::identityVersionLength>& bytes)
{
    // One unprintable byte turns the whole version into hex, so text and hex are never mixed in
    // one string.
    if (std::all_of (bytes.begin(), bytes.end(), [] (std::uint8_t b) { return outsidetext::printableAscii (b); }))
        return juce::String (reinterpret_cast<const char*> (bytes.data()), bytes.size());
    return juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size()));
}
} // namespace

struct PedalProbe::Listener final : public juce::MidiInputCallback
{
    Listener (PedalProbe& p, int i) : probe (p), input (i) {}

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        Answer answer;
        // Other MIDI traffic is dropped before it reaches the list, as any entry there counts as
        // an answer and shortens the wait.
        if (! readIdentityReply (message.getRawData(), message.getRawDataSize(), answer))
            return;
        answer.input = input;
        const std::lock_guard<std::mutex> guard (probe.lock);
        probe.heard.push_back (answer);
    }

    PedalProbe& probe;
    const int input;
};

PedalProbe::PedalProbe (MidiPortLayer& m, std::function<void()> wait, const std::atomic<bool>* s)
    : midi (m), waitOnePoll (wait ? std::move (wait) : [] { juce::Thread::sleep (pollMs); }), stop (s)
{
}

bool PedalProbe::readIdentityReply (const std::uint8_t* message, int length, Answer& answer)
{
    const auto reply = sysex::readIdentityReply (message, length);
    if (! reply)
        return false;
    answer.modelCode = reply->modelCode;
    // A device with another model code still counts as a reply; only this flag tells it from a
    // pedal the update accepts.
    answer.pedal = reply->accepted;
    answer.version = reply->version ? versionText (*reply->version) : juce::String ("?");
    return true;
}

std::vector<PedalProbe::Answer> PedalProbe::run (const juce::StringArray& inputs, const juce::StringArray& outputs)
{
    std::vector<std::unique_ptr<Listener>> listeners;
    std::vector<std::unique_ptr<MidiInPort>> ports;
    for (int i = 0; i < inputs.size(); ++i)
    {
        // The listener keeps the position in the given list, not among the opened ports: if input
        // 1 of 0, 1, 2 fails to open, the last listener still reports 2 and finds its own name
        // below.
        auto listener = std::make_unique<Listener> (*this, i);
        if (auto port = midi.openInput (i, inputs[i], listener.get()))
        {
            port->start();
            ports.push_back (std::move (port));
            listeners.push_back (std::move (listener));
        }
    }

    const auto stopped = [this] { return stop != nullptr && stop->load(); };
    std::vector<Answer> found;
    notAsked.clear();
    // Outputs not reached because of a stop are not added to the unasked list.
    for (int o = 0; o < outputs.size() && ! stopped(); ++o)
    {
        if (ports.empty())
        {
            // Without an input no answer could be heard: not one output is asked.
            notAsked.push_back ({ o, outputs[o], Unasked::Step::hear, {} });
            continue;
        }
        auto opened = midi.openOutput (o, outputs[o]);
        if (opened.port == nullptr)
        {
            notAsked.push_back ({ o, outputs[o], Unasked::Step::open, opened.failure });
            continue;
        }
        {
            const std::lock_guard<std::mutex> guard (lock);
            // Emptied before the request leaves, since a quick reply can arrive before the send
            // returns.
            heard.clear();
        }
        if (auto sent = opened.port->sendSysEx (exd_id, static_cast<int> (std::size (exd_id))); ! sent.left)
        {
            notAsked.push_back ({ o, outputs[o], Unasked::Step::send, sent.failure });
            continue;
        }

        int afterAnswer = 0;
        for (int p = 0; p < pollsPerOutput && ! stopped(); ++p)
        {
            bool answered = false;
            {
                const std::lock_guard<std::mutex> guard (lock);
                answered = ! heard.empty();
            }
            // The count starts at the first look that finds a reply. Found at p = 0, it goes 0, 1,
            // 2 and the loop breaks at p = 2, two polls later. The limit of ten polls still holds:
            // a reply first seen at p = 9 gets one more wait only.
            if (answered && afterAnswer++ == quietPollsAfterAnswer)
                break;
            waitOnePoll();
            ++polls;
        }

        const std::lock_guard<std::mutex> guard (lock);
        // Each reply is completed here because its listener knows only its input. After a stop,
        // what was already heard is still kept.
        for (auto a : heard)
        {
            a.output = o;
            a.outputName = outputs[o];
            a.inputName = inputs[a.input];
            found.push_back (a);
        }
        heard.clear();
    }

    // Stopped before the listeners go: no callback runs once stop() has returned.
    for (auto& port : ports)
        port->stop();
    ports.clear();
    return found;
}
