#include "platform/RunningMark.h"

#include <windows.h>

// A named mutex that every running program opens and none ever waits on, so any number of
// copies can hold it; the installer and the uninstaller look for its name (OpenMutexW) and
// refuse to go on while it exists. In the global namespace, so that a copy running in another
// user's session counts too; in this session's own where the global one cannot be made.
struct RunningMark::Held
{
    HANDLE mutex = nullptr;

    ~Held()
    {
        if (mutex != nullptr)
            ::CloseHandle (mutex);
    }
};

RunningMark::RunningMark() : held (std::make_unique<Held>())
{
    held->mutex = ::CreateMutexW (nullptr, FALSE, L"Global\\" UPDATER_RUNNING_MARK);
    if (held->mutex == nullptr)
        held->mutex = ::CreateMutexW (nullptr, FALSE, L"Local\\" UPDATER_RUNNING_MARK);
}

RunningMark::~RunningMark() = default;
