#include "platform/StopRequests.h"

#include <csignal>

namespace
{
// Lock-free, so the handler may use them; it may run on any thread of the process.
std::atomic<std::atomic<bool>*> target { nullptr };
static_assert (std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert (std::atomic<bool>::is_always_lock_free);

// Only a flag: the program looks at it and winds down as it would when asked any other way.
extern "C" void setRequested (int)
{
    if (auto* requested = target.load())
        requested->store (true);
}
} // namespace

void stoprequests::install (std::atomic<bool>& requested, Again again)
{
    target.store (&requested);
    struct sigaction action {};
    action.sa_handler = setRequested;
    sigemptyset (&action.sa_mask);
    // SA_RESETHAND: the first of each kind puts back the default, so a second Ctrl-C ends the
    // program at once, should the first ever fail to.
    action.sa_flags = again == Again::endsTheProgram ? SA_RESETHAND : SA_RESTART;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}
