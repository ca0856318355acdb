#pragma once

#include <memory>

// While it lives, a sign that one of the updater's programs runs on this machine, for an
// installer that must not replace or remove the programs under a running update. It locks
// nothing: any number of the programs may hold it at once. Each program holds one from the
// start of its work to its end.
class RunningMark final
{
public:
    RunningMark();
    ~RunningMark();

    RunningMark (const RunningMark&) = delete;
    RunningMark& operator= (const RunningMark&) = delete;

private:
    struct Held;
    std::unique_ptr<Held> held;
};
