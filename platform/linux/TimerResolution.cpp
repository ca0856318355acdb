#include "platform/TimerResolution.h"

// Linux keeps a sleeping thread's timer whatever becomes of the process's windows.
void timerresolution::keepWhileHidden() {}
