// JUCE first: windows.h's min and max macros must not reach its headers.
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/windows/WindowsSystemHold.h"

#include <commctrl.h>

namespace
{
constexpr UINT_PTR subclassId = 0x7A52; // any number of ours, fixed for the window's subclass

class SystemPowerCalls final : public PowerCalls
{
public:
    EXECUTION_STATE setThreadExecutionState (EXECUTION_STATE flags) override { return ::SetThreadExecutionState (flags); }
    BOOL shutdownBlockReasonCreate (HWND w, const wchar_t* reason) override { return ::ShutdownBlockReasonCreate (w, reason); }
    BOOL shutdownBlockReasonDestroy (HWND w) override { return ::ShutdownBlockReasonDestroy (w); }

    HWND mainWindow() override
    {
        // The first window of the program's own on the desktop (the updater has one).
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = dynamic_cast<juce::TopLevelWindow*> (desktop.getComponent (i)); c != nullptr && c->isOnDesktop())
                return static_cast<HWND> (c->getWindowHandle());
        return nullptr;
    }
};
} // namespace

WindowsSystemHold::WindowsSystemHold (Words w, std::unique_ptr<PowerCalls> c) : words (std::move (w)), calls (std::move (c)) {}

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
    window = calls->mainWindow();
    if (window != nullptr)
    {
        calls->shutdownBlockReasonCreate (window, words.why.toWideCharPointer());
        ::SetWindowSubclass (window, refuseSessionEnd, subclassId, 0);
    }
    return true;
}

void WindowsSystemHold::release()
{
    if (! held)
        return;
    if (window != nullptr)
    {
        // A window already gone has lost its subclass and its reason with it.
        if (::IsWindow (window))
            ::RemoveWindowSubclass (window, refuseSessionEnd, subclassId);
        calls->shutdownBlockReasonDestroy (window);
    }
    calls->setThreadExecutionState (ES_CONTINUOUS);
    window = nullptr;
    held = false;
}

LRESULT CALLBACK WindowsSystemHold::refuseSessionEnd (HWND w, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message != WM_QUERYENDSESSION)
        return ::DefSubclassProc (w, message, wParam, lParam);
    // The program hears the request as before (and asks its question), but the session waits.
    ::DefSubclassProc (w, message, wParam, lParam);
    return FALSE;
}

std::unique_ptr<SystemHold> makeSystemHold (const SystemHold::Words& words)
{
    return std::make_unique<WindowsSystemHold> (words, std::make_unique<SystemPowerCalls>());
}
