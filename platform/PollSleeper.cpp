#include "platform/PollSleeper.h"

void MillisecondPollSleeper::sleepOnePoll()
{
    replyStored.wait (1.0);
}

void MillisecondPollSleeper::wake()
{
    replyStored.signal();
}

void MillisecondPollSleeper::clearWake()
{
    replyStored.reset();
}
