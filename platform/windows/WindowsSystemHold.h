#pragma once

#include "platform/SystemHold.h"

#include <windows.h>

// What the hold asks of Windows, one call each, so that a test can stand where Windows does.
class PowerCalls
{
public:
    virtual ~PowerCalls() = default;
    // SetThreadExecutionState: 0 when refused. It holds for the calling thread only.
    virtual EXECUTION_STATE setThreadExecutionState (EXECUTION_STATE flags) = 0;
    virtual BOOL shutdownBlockReasonCreate (HWND window, const wchar_t* reason) = 0;
    virtual BOOL shutdownBlockReasonDestroy (HWND window) = 0;
    // The program's main window; none for a program without one (tarq-update).
    virtual HWND mainWindow() = 0;
};

// The system kept out of sleep (ES_CONTINUOUS | ES_SYSTEM_REQUIRED, held by the message thread
// that takes it), and where the program has a main window, the session too: the window gives
// the reason Windows shows beside it on the shutdown screen, and refuses WM_QUERYENDSESSION
// for as long as the hold is taken (the program still hears it, and asks its question).
class WindowsSystemHold final : public SystemHold
{
public:
    WindowsSystemHold (Words words, std::unique_ptr<PowerCalls> calls);
    ~WindowsSystemHold() override;

    bool take (juce::String& whyNot) override;
    void release() override;

    // The subclass that refuses the end of the session while the window is held.
    static LRESULT CALLBACK refuseSessionEnd (HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR id, DWORD_PTR data);

private:
    const Words words;
    const std::unique_ptr<PowerCalls> calls;
    bool held = false;
    HWND window = nullptr;
};
