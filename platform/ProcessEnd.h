#pragma once

// The program's last step, past a driver that never gave back a thread.
namespace processend
{
// A thread was left inside a driver call that did not return; it may hold the driver's locks
// (or the system loader's) for the rest of the process. Any thread.
void driverThreadLeft();
bool anyDriverThreadLeft();

// main's last word, once the log is closed: returns code for main to return. Where a driver
// thread was left and the system's normal exit would run the libraries' detach code beside it
// (Windows), which can wait on that thread's locks for ever, it flushes the standard streams
// and ends the process at once with code instead.
int exitCode (int code);
} // namespace processend
