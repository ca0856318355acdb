#pragma once

#include "platform/SystemHold.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <thread>

// What the hold asks of Windows, one call each, so that a test can stand where Windows does.
class PowerCalls
{
public:
    virtual ~PowerCalls() = default;
    // SetThreadExecutionState: 0 when refused. It holds for the calling thread, and for no
    // longer than that thread lives.
    virtual EXECUTION_STATE setThreadExecutionState (EXECUTION_STATE flags) = 0;
    // PowerCreateRequest with the reason, then PowerSetRequest (PowerRequestSystemRequired):
    // the request powercfg /requests lists with the reason; null when either is refused.
    virtual HANDLE systemRequiredRequest (const wchar_t* reason) = 0;
    // PowerClearRequest, then CloseHandle.
    virtual void endRequest (HANDLE request) = 0;
    virtual BOOL shutdownBlockReasonCreate (HWND window, const wchar_t* reason) = 0;
    virtual BOOL shutdownBlockReasonDestroy (HWND window) = 0;
    // The program's main window; none for a program without one (tarq-update). Window thread.
    virtual HWND mainWindow() = 0;
    // Runs work on the thread that owns the program's windows (the message thread): at once
    // when called there, else in turn, after what was handed over before it.
    virtual void onWindowThread (std::function<void()> work) = 0;
    // Ends the process at once with that code, past every other thread (TerminateProcess).
    virtual void endProcess (int code) = 0;
};

// The system kept out of idle sleep (ES_CONTINUOUS | ES_SYSTEM_REQUIRED, on the thread that
// takes the hold: the update thread; and a power request that carries the reason), and where
// the program has a main window, the session too: the window gives the reason Windows shows
// beside it on the shutdown screen, and refuses WM_QUERYENDSESSION for as long as the hold is
// taken (the program still hears it, and asks its question). A window's calls are made on the
// window's own thread, as Windows requires.
//
// Windows lets no program refuse Sleep chosen by the person, the power button or a closed lid,
// and ends a program without a visible window at a logout or shutdown without asking it. What
// it does tell, a hidden top-level window of the hold's own hears on a thread of its own, for
// as long as the hold lives: WM_POWERBROADCAST's PBT_APMSUSPEND (the computer sleeps in about
// two seconds) and WM_ENDSESSION (the session ends, and the process is ended once told so).
class WindowsSystemHold final : public SystemHold
{
public:
    WindowsSystemHold (Words words, std::shared_ptr<PowerCalls> calls);
    ~WindowsSystemHold() override;

    bool take (juce::String& whyNot) override;
    void release() override;
    void hear (Heard heard) override;

    // The class of the hidden window that hears the system: one per hold, top-level, never shown.
    static constexpr const wchar_t* listenerClass = L"TarqUpdaterSystemEvents";

    // The subclass that refuses the end of the session while the window is held.
    static LRESULT CALLBACK refuseSessionEnd (HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR id, DWORD_PTR data);

private:
    // Touched on the window thread only; shared with the work handed over to it.
    struct WindowHold
    {
        HWND window = nullptr;
    };
    struct Listener;

    const Words words;
    const std::shared_ptr<PowerCalls> calls;
    const std::shared_ptr<WindowHold> windowHold = std::make_shared<WindowHold>();
    bool held = false;
    HANDLE request = nullptr;
    std::unique_ptr<Listener> listener;
};
