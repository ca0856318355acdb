#include "platform/StopRequests.h"

#include <csignal>

namespace
{
// Lock-free, so the handler may use them; it may run on any thread of the process.
std::atomic<std::atomic<bool>*> target { nullptr };
std::atomic<stoprequests::Counted*> counted { nullptr };
static_assert (std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert (std::atomic<stoprequests::Counted*>::is_always_lock_free);
static_assert (std::atomic<bool>::is_always_lock_free);
static_assert (std::atomic<int>::is_always_lock_free);

void restoreDefault (int number)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset (&action.sa_mask);
    sigaction (number, &action, nullptr); // async-signal-safe
}

extern "C" void setRequested (int);
extern "C" void countRequest (int number);

// Only a flag: the program looks at it and winds down as it would when asked any other way.
extern "C" void setRequested (int)
{
    if (auto* requested = target.load())
        requested->store (true);
}

extern "C" void countRequest (int number)
{
    auto* counts = counted.load();
    if (counts == nullptr)
        return;
    counts->any.store (true);
    if (number == SIGHUP)
        counts->hangups.fetch_add (1);
    else if (number == SIGINT)
    {
        const int unheard = counts->interrupts.fetch_add (1) + 1 - counts->interruptsHeard.load();
        if (unheard >= counts->interruptLimit)
            restoreDefault (number);
    }
    else if (counts->terminations.fetch_add (1) + 1 >= counts->terminationLimit)
        restoreDefault (number);
}

void handleBoth (void (*handler) (int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = flags;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}
} // namespace

void stoprequests::install (std::atomic<bool>& requested, Again again)
{
    counted.store (nullptr);
    target.store (&requested);
    // SA_RESETHAND: the first of each kind puts back the default, so a second Ctrl-C ends the
    // program at once, should the first ever fail to.
    handleBoth (setRequested, static_cast<int> (again == Again::endsTheProgram ? SA_RESETHAND : SA_RESTART));
}

void stoprequests::install (Counted& counts)
{
    target.store (nullptr);
    counted.store (&counts);
    handleBoth (countRequest, SA_RESTART);
    // A closed terminal would otherwise end the program there and then, mid-write.
    struct sigaction action {};
    action.sa_handler = countRequest;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGHUP, &action, nullptr);
}
