#pragma once

#include <optional>

// What a stop request means to an update under way. Before the first erase nothing has changed
// in the pedal: any request stops the update at once. From the first erase until the end a stop
// leaves the pedal half written, so one Ctrl-C only earns a warning, and a second within
// confirmSeconds of it stops the update. A termination request (SIGTERM: another program
// asking on purpose) always stops at once. The terminal going away (SIGHUP: its window closed,
// the SSH session ended) stops like a termination before the first erase; from then on no one
// is left to confirm a stop, and the update goes on to its end, which the log keeps.
class WritingGuard
{
public:
    static constexpr double confirmSeconds = 5.0;

    enum class Verdict
    {
        goOn,
        warn,         // a first Ctrl-C while writing: say what stopping would leave, and go on
        terminalGone, // the terminal went away while writing: note it in the log, and go on
        stop
    };

    // The requests counted so far (they only go up), whether the writing has begun, and the
    // time now in seconds on any steady clock. A look that answers terminalGone leaves the
    // Ctrl-C that came with it to the next look.
    Verdict look (int interrupts, int terminations, int hangups, bool writing, double now);

private:
    int interruptsSeen = 0;
    int hangupsSeen = 0;
    std::optional<double> warnedAt;
};
