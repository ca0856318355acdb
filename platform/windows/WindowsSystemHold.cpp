#include "platform/windows/WindowsSystemHold.h"

#include <commctrl.h>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace
{
constexpr UINT_PTR subclassId = 0x7A52; // any number of ours, fixed for the window's subclass
} // namespace

// The hidden window and its thread: made before hear returns, gone before the hold is.
struct WindowsSystemHold::Listener
{
    Listener (Heard h, std::shared_ptr<PowerCalls> c) : heard (std::move (h)), calls (std::move (c))
    {
        thread = std::thread ([this] { run(); });
        std::unique_lock<std::mutex> guard (lock);
        made.wait (guard, [this] { return ready; });
    }

    ~Listener()
    {
        if (window != nullptr)
            ::PostMessageW (window, WM_CLOSE, 0, 0);
        thread.join();
    }

    void run()
    {
        WNDCLASSW c {};
        c.lpfnWndProc = hears;
        c.hInstance = ::GetModuleHandleW (nullptr);
        c.lpszClassName = listenerClass;
        ::RegisterClassW (&c); // a second registration fails harmlessly
        // Top-level and never shown: a message-only window hears no broadcast.
        const auto w = ::CreateWindowExW (0, listenerClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                          ::GetModuleHandleW (nullptr), nullptr);
        if (w != nullptr)
            ::SetWindowLongPtrW (w, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));
        {
            const std::lock_guard<std::mutex> guard (lock);
            window = w;
            ready = true;
            made.notify_all();
        }
        if (w == nullptr)
            return;
        MSG message;
        while (::GetMessageW (&message, nullptr, 0, 0) > 0)
            ::DispatchMessageW (&message);
    }

    static LRESULT CALLBACK hears (HWND w, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<Listener*> (::GetWindowLongPtrW (w, GWLP_USERDATA));
        switch (message)
        {
            case WM_QUERYENDSESSION:
                return TRUE; // a hidden window cannot hold the session; the main window asks
            case WM_ENDSESSION:
                if (wParam != FALSE && self != nullptr && self->heard.sessionEnding)
                    self->calls->endProcess (self->heard.sessionEnding());
                return 0;
            case WM_POWERBROADCAST:
                if (wParam == PBT_APMSUSPEND && self != nullptr && self->heard.suspending)
                    self->heard.suspending();
                return TRUE;
            case WM_DESTROY:
                ::PostQuitMessage (0);
                return 0;
            default:
                return ::DefWindowProcW (w, message, wParam, lParam);
        }
    }

    const Heard heard;
    const std::shared_ptr<PowerCalls> calls;
    std::mutex lock;
    std::condition_variable made;
    bool ready = false;
    HWND window = nullptr; // set once, before the constructor returns
    std::thread thread;
};

WindowsSystemHold::WindowsSystemHold (Words w, std::shared_ptr<PowerCalls> c) : words (std::move (w)), calls (std::move (c)) {}

WindowsSystemHold::~WindowsSystemHold()
{
    release();
    listener.reset();
}

void WindowsSystemHold::hear (Heard heard)
{
    listener.reset();
    listener = std::make_unique<Listener> (std::move (heard), calls);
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
    // It names the updater and its reason to whoever asks what keeps the computer up; the
    // execution state alone holds as much.
    request = calls->systemRequiredRequest (words.why.toWideCharPointer());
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
    if (request != nullptr)
        calls->endRequest (std::exchange (request, nullptr));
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
