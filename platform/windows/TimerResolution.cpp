#include "platform/TimerResolution.h"

#include <windows.h>

#include <initializer_list>

namespace
{
// processthreadsapi.h's names, declared here: older MinGW headers lack them, and the function is
// looked up when the program runs, since Windows 7 has none and a program that imports it would
// not start there. Values as Windows defines them.
constexpr int processPowerThrottling = 4; // PROCESS_INFORMATION_CLASS::ProcessPowerThrottling
constexpr ULONG powerThrottlingCurrentVersion = 1;
constexpr ULONG throttleExecutionSpeed = 0x1; // PROCESS_POWER_THROTTLING_EXECUTION_SPEED
constexpr ULONG ignoreTimerResolution = 0x4;  // PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION

struct PowerThrottlingState // PROCESS_POWER_THROTTLING_STATE
{
    ULONG Version;
    ULONG ControlMask;
    ULONG StateMask;
};

using SetProcessInformationFunction = BOOL (WINAPI*) (HANDLE, int, LPVOID, DWORD);
} // namespace

void timerresolution::keepWhileHidden()
{
    const auto kernel = ::GetModuleHandleW (L"kernel32.dll");
    if (kernel == nullptr)
        return;
    const auto set = reinterpret_cast<SetProcessInformationFunction> (
        reinterpret_cast<void*> (::GetProcAddress (kernel, "SetProcessInformation")));
    if (set == nullptr)
        return;

    // A flag in the control mask and not in the state mask turns that throttling off. Each is
    // asked for alone: Windows 10 knows only the execution speed and would refuse the pair;
    // a system that knows neither refuses both, which changes nothing.
    for (const auto flag : { ignoreTimerResolution, throttleExecutionSpeed })
    {
        PowerThrottlingState state { powerThrottlingCurrentVersion, flag, 0 };
        set (::GetCurrentProcess(), processPowerThrottling, &state, sizeof (state));
    }
}
