#include "platform/PollSleeper.h"

#include <juce_core/juce_core.h>

void MillisecondPollSleeper::sleepOnePoll()
{
    juce::Thread::sleep (1);
}
