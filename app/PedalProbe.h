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

    // Every identity reply heard, in the order of the outputs. Ports that cannot be opened
    // (held by another program) are passed over.
    std::vector<Answer> run (const juce::StringArray& inputs, const juce::StringArray& outputs);

    int pollsWaited() const noexcept { return polls; }

    // What an identity reply says, read without going past length; false for anything else.
    static bool readIdentityReply (const std::uint8_t* message, int length, Answer& answer);

private:
    struct Listener;

    MidiPortLayer& midi;
    std::function<void()> waitOnePoll;
    const std::atomic<bool>* stop;
    int polls = 0;

    std::mutex lock;
    std::vector<Answer> heard; // since the last request was sent
};
