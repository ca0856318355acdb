#pragma once

#include "app/CommandLine.h"
#include "platform/MessageBoxes.h"
#include "platform/MidiPortLayer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <vector>

class UpdateLog;

// The boxes of a run with no one to press "OK": each is kept for the message thread to print,
// and the caller goes on at once. A box still ends the sequence: the panel's update thread
// ends after it, as it does when the user dismisses a box.
class CommandLineMessageBoxes final : public MessageBoxes
{
public:
    struct Box
    {
        juce::MessageBoxIconType icon;
        juce::String title, message;
    };

    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override;

    std::vector<Box> takeNew();
    bool anyShown() const;

private:
    mutable std::mutex lock;
    std::vector<Box> fresh;
    bool shown = false;
};

// Runs one update with the panel of the window, hosted without a window, on the message thread
// of the caller (the JUCE message manager must exist). It chooses the ports in the panel's lists
// and presses its "Execute", prints what the panel shows (the byte counter, every box) and
// returns the run's exit code.
class CommandLineHost final
{
public:
    struct Output
    {
        std::FILE* out = stdout;
        std::FILE* err = stderr;
        bool redrawLine = false; // one progress line redrawn in place; else plain lines
    };

    CommandLineHost (MidiPortLayer& midi, UpdateLog& log, Output output, const std::atomic<bool>& stopRequested);

    // The names of ports as the panel would list them now.
    int run (const juce::String& inputName, const juce::String& outputName);

private:
    struct Progress;
    void printBoxes (int& exitCode);
    void printProgress (Progress& p, bool final);
    void clearLine();
    void print (std::FILE* stream, const juce::String& line);

    MidiPortLayer& midi;
    UpdateLog& log;
    Output output;
    const std::atomic<bool>& stopRequested;
    CommandLineMessageBoxes boxes;
    bool lineShown = false;
};
