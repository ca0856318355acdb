#pragma once

#include <atomic>

// Ctrl-C and the system's request to end the program (SIGINT and SIGTERM on Linux), turned
// into a flag the program looks at, so that it winds down in its own time.
namespace stoprequests
{
enum class Again
{
    endsTheProgram, // a second request of the same kind ends the program at once
    setsTheFlag     // every request only sets the flag
};

// From now on each request sets `requested`, which must outlive the program's handling.
// Process-wide: the last call decides.
void install (std::atomic<bool>& requested, Again again);
} // namespace stoprequests
