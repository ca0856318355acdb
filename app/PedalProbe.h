#pragma once

#include "platform/MidiPortLayer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// Finds the pedal: sends the universal identity request on each output in turn and listens on
// every input for the identity replies it brings. The request only asks a device what it is;
// it changes nothing in the pedal. Inputs and outputs are paired by which output's request a
// reply followed, so two pedals of one name are told apart by their positions.
class PedalProbe final
{
public:
    struct Answer
    {
        int input = -1, output = -1; // positions in the lists the probe was given
        juce::String inputName, outputName;
        std::uint8_t modelCode = 0;
        bool pedal = false;     // the model code is one the update accepts
        juce::String version;   // as the reply carries it: text when printable, else hex bytes
    };

    // The wait after each request is counted in polls of pollMs: at most pollsPerOutput, and
    // quietPollsAfterAnswer once a reply has come (a second device may answer a little later).
    static constexpr int pollMs = 50;
    static constexpr int pollsPerOutput = 10;
    static constexpr int quietPollsAfterAnswer = 2;

    // waitOnePoll: between two looks at what came in; by default pollMs of sleep. Once stop
    // is set (Ctrl-C) no further request is sent and the wait ends.
    explicit PedalProbe (MidiPortLayer& midi, std::function<void()> waitOnePoll = {},
                         const std::atomic<bool>* stop = nullptr);

    // An output the request could not be sent on, and why as the system said it (kind none
    // when it gave no reason, as when the list changed under the probe).
    struct Unasked
    {
        int output = -1;
        juce::String outputName;
        enum class Step { hear, open, send };
        Step step = Step::open; // hear: no input opened to hear an answer; open, send: this step failed
        PortFailure why;
    };

    // Every identity reply heard, in the order of the outputs. An output that cannot be opened
    // (held by another program, not open to this user) is not asked, and listed in unasked().
    std::vector<Answer> run (const juce::StringArray& inputs, const juce::StringArray& outputs);

    // Of the last run, in the order of the outputs: every output when no input could be opened.
    const std::vector<Unasked>& unasked() const noexcept { return notAsked; }

    int pollsWaited() const noexcept { return polls; }

    // What an identity reply says, read without going past length; false for anything else.
    static bool readIdentityReply (const std::uint8_t* message, int length, Answer& answer);

private:
    struct Listener;

    MidiPortLayer& midi;
    std::function<void()> waitOnePoll;
    const std::atomic<bool>* stop;
    int polls = 0;
    std::vector<Unasked> notAsked;

    std::mutex lock;
    std::vector<Answer> heard; // since the last request was sent
};
