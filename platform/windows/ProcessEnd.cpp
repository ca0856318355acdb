#include "platform/ProcessEnd.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<bool> left { false };
} // namespace

void processend::driverThreadLeft() { left.store (true); }
bool processend::anyDriverThreadLeft() { return left.load(); }

int processend::exitCode (int code)
{
    if (! left.load())
        return code;
    // ExitProcess would run every DLL's detach code while the thread left in winmm still
    // exists; TerminateProcess runs none. What the C library still buffers goes first.
    std::fflush (nullptr);
    ::TerminateProcess (::GetCurrentProcess(), static_cast<UINT> (code));
    return code; // not reached
}
