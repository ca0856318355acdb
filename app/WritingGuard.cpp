/*
 * Compares the running counts of interrupts and hangups with those already answered, so each is
 * judged once; terminations are not remembered.
 */
#include "app/WritingGuard.h"

WritingGuard::Verdict WritingGuard::look (int interrupts, int terminations, int hangups, bool writing, double now)
{
    if (terminations > 0)
        return Verdict::stop;
    if (hangupsSeen < hangups)
    {
        hangupsSeen = hangups;
        return writing ? Verdict::terminalGone : Verdict::stop;
    }

    auto verdict = Verdict::goOn;
    // Two Ctrl-C between two looks are two presses within the window.
    for (; interruptsSeen < interrupts; ++interruptsSeen)
    {
        // Warned at 10.0, a press at 15.0 stops; one at 15.1 warns afresh.
        if (! writing || (warnedAt && now - *warnedAt <= confirmSeconds))
            return Verdict::stop;
        warnedAt = now;
        verdict = Verdict::warn;
    }
    return verdict;
}
