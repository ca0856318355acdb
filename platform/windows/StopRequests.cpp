#include "platform/StopRequests.h"

#include <windows.h>

namespace
{
// The console calls the handler on a thread of its own, so only lock-free atomics here.
std::atomic<std::atomic<bool>*> target { nullptr };
std::atomic<bool> endsOnTheSecond { true };
std::atomic<bool> givenOnce { false };
static_assert (std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert (std::atomic<bool>::is_always_lock_free);

// Ctrl-C and Ctrl-Break are SIGINT's counterparts; closing the console, logging off and shutting
// down are SIGTERM's.
BOOL WINAPI onControl (DWORD event)
{
    switch (event)
    {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    // Declined, the event goes on to the default handler, which ends the process: what a
    // second signal does on Linux once the first has put the default back.
    if (endsOnTheSecond.load() && givenOnce.exchange (true))
        return FALSE;
    if (auto* requested = target.load())
        requested->store (true);
    return TRUE;
}
} // namespace

void stoprequests::install (std::atomic<bool>& requested, Again again)
{
    target.store (&requested);
    endsOnTheSecond.store (again == Again::endsTheProgram);
    givenOnce.store (false);
    ::SetConsoleCtrlHandler (onControl, TRUE);
}
