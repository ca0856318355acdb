#pragma once

// One poll of the wait for a reply. The update thread counts its waits in polls, not on a
// clock, so a limit of 30000 polls lasts at least 30 s in the application and takes no time
// at all under a test that counts them.
class PollSleeper
{
public:
    virtual ~PollSleeper() = default;

    // Called on the update thread between two looks at the reply status.
    virtual void sleepOnePoll() = 0;
};

class MillisecondPollSleeper final : public PollSleeper
{
public:
    void sleepOnePoll() override;
};
