#include "platform/ProcessEnd.h"

#include <atomic>

namespace
{
std::atomic<bool> left { false };
} // namespace

void processend::driverThreadLeft() { left.store (true); }
bool processend::anyDriverThreadLeft() { return left.load(); }

// exit() runs no driver's detach code beside a thread left in a system call.
int processend::exitCode (int code) { return code; }
