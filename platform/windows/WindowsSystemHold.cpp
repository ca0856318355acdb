#include "platform/windows/WindowsSystemHold.h"

#include <commctrl.h>

namespace
{
constexpr UINT_PTR subclassId = 0x7A52; // any number of ours, fixed for the window's subclass
} // namespace

WindowsSystemHold::WindowsSystemHold (Words w, std::shared_ptr<PowerCalls> c) : words (std::move (w)), calls (std::move (c)) {}

WindowsSystemHold::~WindowsSystemHold()
{
    release();
}

bool WindowsSystemHold::take (juce::String& whyNot)
{
    if (held)
        return true;
    if (calls->setThreadExecutionState (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0)
    {
        whyNot = "Windows refused the request to keep the system up";
        return false;
    }
    held = true;
    calls->onWindowThread ([c = calls, w = windowHold, reason = words.why] {
        w->window = c->mainWindow();
        if (w->window == nullptr)
            return;
        c->shutdownBlockReasonCreate (w->window, reason.toWideCharPointer());
        ::SetWindowSubclass (w->window, refuseSessionEnd, subclassId, 0);
    });
    return true;
}

void WindowsSystemHold::release()
{
    if (! held)
        return;
    held = false;
    calls->onWindowThread ([c = calls, w = windowHold] {
        if (w->window == nullptr)
            return;
        // A window already gone has lost its subclass and its reason with it.
        if (::IsWindow (w->window))
            ::RemoveWindowSubclass (w->window, refuseSessionEnd, subclassId);
        c->shutdownBlockReasonDestroy (w->window);
        w->window = nullptr;
    });
    calls->setThreadExecutionState (ES_CONTINUOUS);
}

LRESULT CALLBACK WindowsSystemHold::refuseSessionEnd (HWND w, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message != WM_QUERYENDSESSION)
        return ::DefSubclassProc (w, message, wParam, lParam);
    // The program hears the request as before (and asks its question), but the session waits.
    ::DefSubclassProc (w, message, wParam, lParam);
    return FALSE;
}
