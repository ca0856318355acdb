#pragma once

#include <atomic>

// Ctrl-C and the system's request to end the program (SIGINT and SIGTERM on Linux), and the
// program's terminal going away (SIGHUP: the window closed, the SSH session ended), turned
// into a flag or counts the program looks at, so that it winds down in its own time.
namespace stoprequests
{
enum class Again
{
    endsTheProgram, // a second request of the same kind ends the program at once
    setsTheFlag     // every request only sets the flag
};

// From now on each request sets `requested`, which must outlive the program's handling.
// Process-wide: the last call decides.
void install (std::atomic<bool>& requested, Again again);

// Each request counted by its kind, for a program that weighs them itself (one Ctrl-C may only
// be a warning). The limits are read by the handler: set them before install.
struct Counted
{
    std::atomic<int> interrupts { 0 };   // Ctrl-C (SIGINT)
    std::atomic<int> terminations { 0 }; // another program's request to end (SIGTERM)
    // The terminal went away (SIGHUP; never counted where the system has no such signal). It
    // never ends the program by itself: no person is left to press anything twice.
    std::atomic<int> hangups { 0 };
    std::atomic<bool> any { false };     // any kind, at least once
    // How many of the interrupts the program has looked at; it stores this after each look.
    std::atomic<int> interruptsHeard { 0 };

    // Once this many requests of a kind are unheard (for terminations: made at all), the next
    // one ends the program at once: the program may be stuck and not looking.
    int interruptLimit = 2;
    int terminationLimit = 1;
};

// From now on each request is counted in `counts`, which must outlive the program's handling.
// Process-wide: the last call of either install decides.
void install (Counted& counts);
} // namespace stoprequests
