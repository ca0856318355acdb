#include "platform/RunningMark.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

namespace
{
// What the installer and the uninstaller do to find a running program: open the mark by its
// global name. Nothing else run by this suite holds the mark.
bool installerSeesTheUpdaterRunning()
{
    const auto mark = ::OpenMutexW (SYNCHRONIZE, FALSE, L"Global\\" UPDATER_RUNNING_MARK);
    if (mark == nullptr)
        return false;
    ::CloseHandle (mark);
    return true;
}
} // namespace

// Several copies of the updater may run at once (a window and a tarq-update, two windows): each
// holds the mark and none waits for another; the installer sees it until the last has ended.
TEST (RunningMark, IsSeenWhileAnyCopyHoldsItAndGoneWithTheLast)
{
    ASSERT_FALSE (installerSeesTheUpdaterRunning());
    auto first = std::make_unique<RunningMark>();
    EXPECT_TRUE (installerSeesTheUpdaterRunning());
    {
        const RunningMark second;
        EXPECT_TRUE (installerSeesTheUpdaterRunning());
    }
    EXPECT_TRUE (installerSeesTheUpdaterRunning());
    first.reset();
    EXPECT_FALSE (installerSeesTheUpdaterRunning());
}

// The mark locks nothing: a program that waited on it (as one copy would if the mark were taken
// as a lock) gets it at once while other copies hold theirs.
TEST (RunningMark, LocksNothing)
{
    const RunningMark held;
    const auto mark = ::OpenMutexW (SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, L"Global\\" UPDATER_RUNNING_MARK);
    ASSERT_NE (mark, nullptr);
    EXPECT_EQ (::WaitForSingleObject (mark, 0), WAIT_OBJECT_0);
    ::ReleaseMutex (mark);
    ::CloseHandle (mark);
}
