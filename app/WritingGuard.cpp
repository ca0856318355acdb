#include "app/WritingGuard.h"

WritingGuard::Verdict WritingGuard::look (int interrupts, int terminations, bool writing, double now)
{
    if (terminations > 0)
        return Verdict::stop;

    auto verdict = Verdict::goOn;
    // Two Ctrl-C between two looks are two presses within the window.
    for (; interruptsSeen < interrupts; ++interruptsSeen)
    {
        if (! writing || (warnedAt && now - *warnedAt <= confirmSeconds))
            return Verdict::stop;
        warnedAt = now;
        verdict = Verdict::warn;
    }
    return verdict;
}
