// The hold with Windows's own calls, on the program's main window if it has one.

// JUCE first: windows.h's min and max macros must not reach its headers.
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/windows/WindowsSystemHold.h"

#include <cstdio>

namespace
{
// Keeps no state of its own, so the hold, its listener thread and work still queued for the window
// thread can share one instance.
class SystemPowerCalls final : public PowerCalls
{
public:
    EXECUTION_STATE setThreadExecutionState (EXECUTION_STATE flags) override { return ::SetThreadExecutionState (flags); }
    HANDLE systemRequiredRequest (const wchar_t* reason) override
    {
        REASON_CONTEXT context {};
        context.Version = POWER_REQUEST_CONTEXT_VERSION;
        context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
        // The field takes a non-const pointer, hence the cast.
        context.Reason.SimpleReasonString = const_cast<wchar_t*> (reason);
        const auto request = ::PowerCreateRequest (&context);
        if (request == INVALID_HANDLE_VALUE || request == nullptr)
            return nullptr;
        // A request that was created but not set is closed here, because the hold takes null to
        // mean it has nothing to end later.
        if (! ::PowerSetRequest (request, PowerRequestSystemRequired))
        {
            ::CloseHandle (request);
            return nullptr;
        }
        return request;
    }
    void endRequest (HANDLE request) override
    {
        ::PowerClearRequest (request, PowerRequestSystemRequired);
        ::CloseHandle (request);
    }
    BOOL shutdownBlockReasonCreate (HWND w, const wchar_t* reason) override { return ::ShutdownBlockReasonCreate (w, reason); }
    BOOL shutdownBlockReasonDestroy (HWND w) override { return ::ShutdownBlockReasonDestroy (w); }

    HWND mainWindow() override
    {
        // The program's main window (the updater has one; a box is no DocumentWindow).
        auto& desktop = juce::Desktop::getInstance();
        // The first DocumentWindow on the desktop is taken. With none, the hold sets no shutdown
        // reason and no subclass, and its later release skips the window too.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = dynamic_cast<juce::DocumentWindow*> (desktop.getComponent (i)); c != nullptr && c->isOnDesktop())
                return static_cast<HWND> (c->getWindowHandle());
        return nullptr;
    }

    void endProcess (int code) override
    {
        // TerminateProcess runs no destructors or exit handlers and leaves C streams unflushed, so
        // buffered output is written out first.
        std::fflush (nullptr);
        ::TerminateProcess (::GetCurrentProcess(), static_cast<UINT> (code));
    }

    void onWindowThread (std::function<void()> work) override
    {
        // callAsync returns before the work has run, so the work must own what it uses: take and
        // release capture shared pointers, and take a copy of the reason. Queued work runs in
        // order, so a release handed over after a take undoes it.
        if (juce::MessageManager::existsAndIsCurrentThread())
            work();
        else
            juce::MessageManager::callAsync (std::move (work));
    }
};
} // namespace

std::unique_ptr<SystemHold> makeSystemHold (const SystemHold::Words& words)
{
    return std::make_unique<WindowsSystemHold> (words, std::make_shared<SystemPowerCalls>());
}
