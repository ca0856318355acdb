#pragma once

#include <optional>

// What a stop request means to an update under way. Before the first erase nothing has changed
// in the pedal: any request stops the update at once. From the first erase until the end a stop
// leaves the pedal half written, so one Ctrl-C only earns a warning, and a second within
// confirmSeconds of it stops the update. A termination request (SIGTERM: another program
// asking on purpose) always stops at once.
class WritingGuard
{
public:
    static constexpr double confirmSeconds = 5.0;

    enum class Verdict
    {
        goOn,
        warn, // a first Ctrl-C while writing: say what stopping would leave, and go on
        stop
    };

    // The requests counted so far (they only go up), whether the writing has begun, and the
    // time now in seconds on any steady clock.
    Verdict look (int interrupts, int terminations, bool writing, double now);

private:
    int interruptsSeen = 0;
    std::optional<double> warnedAt;
};
