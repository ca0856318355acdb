#include "platform/StopRequests.h"

#include <windows.h>

namespace
{
// The console calls the handler on a thread of its own, so only lock-free atomics here.
std::atomic<std::atomic<bool>*> target { nullptr };
std::atomic<stoprequests::Counted*> counted { nullptr };
std::atomic<bool> endsOnTheSecond { true };
// Set once a kind's next request is to end the program: Linux puts the signal's default back.
std::atomic<bool> interruptEnds { false };
std::atomic<bool> terminationEnds { false };
static_assert (std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert (std::atomic<stoprequests::Counted*>::is_always_lock_free);
static_assert (std::atomic<bool>::is_always_lock_free);
static_assert (std::atomic<int>::is_always_lock_free);

// Counts the request; true when the program is to go on and wind down in its own time.
bool heard (bool isInterrupt)
{
    auto& endsNow = isInterrupt ? interruptEnds : terminationEnds;
    if (endsNow.load())
        return false;

    if (auto* requested = target.load())
    {
        requested->store (true);
        if (endsOnTheSecond.load())
            endsNow.store (true);
        return true;
    }
    auto* counts = counted.load();
    if (counts == nullptr)
        return false;
    counts->any.store (true);
    if (isInterrupt)
    {
        const int unheard = counts->interrupts.fetch_add (1) + 1 - counts->interruptsHeard.load();
        if (unheard >= counts->interruptLimit)
            endsNow.store (true);
    }
    else if (counts->terminations.fetch_add (1) + 1 >= counts->terminationLimit)
        endsNow.store (true);
    return true;
}

// Ctrl-C and Ctrl-Break are SIGINT's counterparts; closing the console, logging off and shutting
// down are SIGTERM's. Declined (FALSE), an event goes on to the default handler, which ends the
// process at once.
BOOL WINAPI onControl (DWORD event)
{
    switch (event)
    {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return heard (true) ? TRUE : FALSE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (! heard (false))
                return FALSE;
            // For these the system ends the process as soon as the handler returns; held here,
            // the program has the system's grace time (5 s for a closed console) to stop the
            // update and close its ports, and its own exit ends this thread with it.
            ::Sleep (INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

void handle()
{
    interruptEnds.store (false);
    terminationEnds.store (false);
    // Added once: the console keeps every handler added, so one added again would hear each
    // event twice, and the first Ctrl-C would count as two.
    static const bool added [[maybe_unused]] = ::SetConsoleCtrlHandler (onControl, TRUE) != FALSE;
}
} // namespace

void stoprequests::install (std::atomic<bool>& requested, Again again)
{
    counted.store (nullptr);
    target.store (&requested);
    endsOnTheSecond.store (again == Again::endsTheProgram);
    handle();
}

void stoprequests::install (Counted& counts)
{
    target.store (nullptr);
    counted.store (&counts);
    handle();
}
