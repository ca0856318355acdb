#pragma once

// The system's timer as the update's 1 ms polls need it.
namespace timerresolution
{
// Asks the system to go on honouring this process's timer resolution (JUCE asks for 1 ms) while
// its windows are hidden, minimised or covered, and not to slow the process down then: Windows
// 11 otherwise lets every 1 ms wait last its 15.6 ms tick, for a program with no visible window
// (tarq-update) or a window the user has minimised during the update. Nothing to ask for where
// timers are not coarsened so. Process-wide; called first in each program's main.
void keepWhileHidden();
} // namespace timerresolution
