// The computer's hold on Windows with Windows's calls recorded in its place, and the window's
// refusal of the end of the session measured on a real window.

#include <juce_core/juce_core.h>

#include "platform/windows/WindowsSystemHold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
// The second string comes back word for word in the expected power request and shutdown reason
// below, so a change here must be made in those literals too. No test looks for the first one.
const SystemHold::Words words { "TARQ Effector System Updater",
                                "writing the pedal's firmware: stopping now leaves the pedal unusable" };

// Each override that stands for a Windows call appends one line to a shared list, so the order of
// the lines is the order in which the hold asked. Nothing reaches Windows from here: when a test
// sees a window refuse the end of the session, that answer comes from the window itself, not from
// a registered reason.
class RecordingCalls final : public PowerCalls
{
public:
    // The list is kept by reference and must outlive the recorder. The tests declare it before the
    // hold, so calls made while the hold is destroyed still have somewhere to go.
    RecordingCalls (std::vector<std::string>& c, HWND w, EXECUTION_STATE a) : calls (c), window (w), answer (a) {}

    EXECUTION_STATE setThreadExecutionState (EXECUTION_STATE flags) override
    {
        // Two flag values get a readable name and any other shows as its number:
        // ES_SYSTEM_REQUIRED alone, which is 1, would be recorded as "SetThreadExecutionState(1)".
        calls.push_back (flags == (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) ? "SetThreadExecutionState(continuous, system required)"
                         : flags == ES_CONTINUOUS                      ? "SetThreadExecutionState(continuous)"
                                                                       : "SetThreadExecutionState(" + std::to_string (flags) + ")");
        // The same answer serves the taking and the letting go; 0 is how the real call reports
        // failure.
        return answer;
    }
    HANDLE systemRequiredRequest (const wchar_t* reason) override
    {
        // One line stands for two Windows calls, creating the request and setting it.
        calls.push_back ("PowerCreateRequest(" + juce::String (reason).toStdString() + "), PowerSetRequest(system required)");
        return request;
    }
    void endRequest (HANDLE r) override
    {
        // Only the handle given out above gets the expected text, so ending a wrong or null handle
        // fails the comparison of the lists.
        calls.push_back (r == request ? "PowerClearRequest(system required), CloseHandle" : "another request ended");
    }
    // Unlike the real call on its own process, this returns, so the test can go on to check the
    // exit code.
    void endProcess (int code) override { calls.push_back ("TerminateProcess(" + std::to_string (code) + ")"); }
    BOOL shutdownBlockReasonCreate (HWND w, const wchar_t* reason) override
    {
        calls.push_back ("ShutdownBlockReasonCreate(" + name (w) + ", " + juce::String (reason).toStdString() + ")");
        return TRUE;
    }
    BOOL shutdownBlockReasonDestroy (HWND w) override
    {
        calls.push_back ("ShutdownBlockReasonDestroy(" + name (w) + ")");
        return TRUE;
    }
    HWND mainWindow() override { return window; }
    // The test's thread owns its windows.
    void onWindowThread (std::function<void()> work) override { work(); }

private:
    // Without the null check, a null handle would match the null window of a program without one
    // and pass as "main window".
    std::string name (HWND w) const { return w == window && w != nullptr ? "main window" : "another window"; }

    std::vector<std::string>& calls;
    HWND window;
    EXECUTION_STATE answer;
    HANDLE request = reinterpret_cast<HANDLE> (0x5150); // what the system's PowerCreateRequest would give
};

// A plain top-level window, never shown, answering as DefWindowProc does (yes to the end of
// the session).
struct PlainWindow
{
    // The window belongs to the thread that constructs it, and Windows lets only that thread
    // destroy it, so both must happen on the test's thread.
    PlainWindow()
    {
        WNDCLASSW c {};
        c.lpfnWndProc = DefWindowProcW;
        c.hInstance = GetModuleHandleW (nullptr);
        c.lpszClassName = L"SystemHoldTestWindow";
        RegisterClassW (&c); // a second registration fails harmlessly
        handle = CreateWindowExW (0, L"SystemHoldTestWindow", L"hold", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, GetModuleHandleW (nullptr), nullptr);
    }
    ~PlainWindow()
    {
        if (handle != nullptr && IsWindow (handle))
            DestroyWindow (handle);
    }
    // Sent from the window's own thread, the message goes straight to its current window
    // procedure. No message loop is needed and no session ends; only the answer is read.
    bool letsTheSessionEnd() const { return SendMessageW (handle, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE; }

    HWND handle = nullptr;
};

constexpr EXECUTION_STATE previousState = ES_CONTINUOUS; // what SetThreadExecutionState gives back on success

TEST (WindowsSystemHold, holds_the_system_then_the_session_on_the_main_window_and_lets_go_in_reverse)
{
    PlainWindow window;
    ASSERT_NE (window.handle, nullptr);
    // The baseline: without it, the refusal checked after the take could be the window's own
    // habit.
    ASSERT_TRUE (window.letsTheSessionEnd());
    std::vector<std::string> calls;
    WindowsSystemHold hold (words, std::make_shared<RecordingCalls> (calls, window.handle, previousState));

    juce::String whyNot;
    ASSERT_TRUE (hold.take (whyNot));
    ASSERT_TRUE (hold.take (whyNot)) << "taken again: nothing more is asked";
    EXPECT_EQ (calls, (std::vector<std::string> {
                          "SetThreadExecutionState(continuous, system required)",
                          "PowerCreateRequest(writing the pedal's firmware: stopping now leaves the pedal unusable), "
                          "PowerSetRequest(system required)",
                          "ShutdownBlockReasonCreate(main window, writing the pedal's firmware: stopping now leaves the "
                          "pedal unusable)" }));
    EXPECT_FALSE (window.letsTheSessionEnd()) << "the end of the session is refused while held";
    EXPECT_FALSE (window.letsTheSessionEnd()) << "and again when asked again";

    // Emptied so that the next comparison sees the calls of the release alone.
    calls.clear();
    hold.release();
    // The second release must add nothing: the exact list below would show a repeated call.
    hold.release();
    EXPECT_EQ (calls, (std::vector<std::string> { "ShutdownBlockReasonDestroy(main window)",
                                                  "PowerClearRequest(system required), CloseHandle",
                                                  "SetThreadExecutionState(continuous)" }));
    EXPECT_TRUE (window.letsTheSessionEnd()) << "let go: the window answers as before";
}

TEST (WindowsSystemHold, a_program_without_a_window_holds_the_system_alone)
{
    std::vector<std::string> calls;
    {
        // The inner scope makes the destructor do the letting go before the list is compared.
        WindowsSystemHold hold (words, std::make_shared<RecordingCalls> (calls, nullptr, previousState));
        juce::String whyNot;
        ASSERT_TRUE (hold.take (whyNot));
    } // the program ends holding: let go
    EXPECT_EQ (calls, (std::vector<std::string> { "SetThreadExecutionState(continuous, system required)",
                                                  "PowerCreateRequest(writing the pedal's firmware: stopping now leaves "
                                                  "the pedal unusable), PowerSetRequest(system required)",
                                                  "PowerClearRequest(system required), CloseHandle",
                                                  "SetThreadExecutionState(continuous)" }));
}

TEST (WindowsSystemHold, a_refused_request_is_said_and_nothing_is_let_go)
{
    PlainWindow window;
    std::vector<std::string> calls;
    // The 0 makes the first call fail, so take must stop there: no power request, no shutdown
    // reason, and a window that still agrees to the end of the session.
    WindowsSystemHold hold (words, std::make_shared<RecordingCalls> (calls, window.handle, 0));
    juce::String whyNot;
    EXPECT_FALSE (hold.take (whyNot));
    EXPECT_FALSE (whyNot.isEmpty());
    EXPECT_TRUE (window.letsTheSessionEnd());
    hold.release();
    EXPECT_EQ (calls, (std::vector<std::string> { "SetThreadExecutionState(continuous, system required)" }));
}

TEST (WindowsSystemHold, a_window_gone_before_the_ending_is_let_go_without_harm)
{
    std::vector<std::string> calls;
    // Held by pointer so the window can be destroyed while the hold still has its handle.
    auto window = std::make_unique<PlainWindow>();
    WindowsSystemHold hold (words, std::make_shared<RecordingCalls> (calls, window->handle, previousState));
    juce::String whyNot;
    ASSERT_TRUE (hold.take (whyNot));
    window.reset();
    calls.clear();
    hold.release();
    EXPECT_EQ (calls, (std::vector<std::string> { "ShutdownBlockReasonDestroy(main window)",
                                                  "PowerClearRequest(system required), CloseHandle",
                                                  "SetThreadExecutionState(continuous)" }));
}

// The hold's own hidden top-level window of this process, as Windows's broadcasts find it.
HWND listenerWindow()
{
    // Each search resumes after the last window found. Another process may have a window of the
    // same class, so the owner's process id decides, and null means this process has none.
    for (HWND w = nullptr; (w = FindWindowExW (nullptr, w, WindowsSystemHold::listenerClass, nullptr)) != nullptr;)
    {
        DWORD process = 0;
        GetWindowThreadProcessId (w, &process);
        if (process == GetCurrentProcessId())
            return w;
    }
    return nullptr;
}

TEST (WindowsSystemHold, a_hidden_window_of_its_own_hears_a_sleep_and_the_end_of_the_session)
{
    std::vector<std::string> calls;
    // Atomic because the callbacks may run on the listener window's own thread while the test
    // reads the counts.
    std::atomic<int> suspends { 0 }, endings { 0 };
    {
        WindowsSystemHold hold (words, std::make_shared<RecordingCalls> (calls, nullptr, previousState));
        // The 130 returned by the second callback must come out as the exit code in the recorded
        // TerminateProcess line.
        hold.hear ({ [&suspends] { ++suspends; }, [&endings] { ++endings; return 130; } });
        const auto w = listenerWindow();
        ASSERT_NE (w, nullptr);
        EXPECT_FALSE (IsWindowVisible (w)) << "never shown";
        EXPECT_EQ (GetAncestor (w, GA_PARENT), GetDesktopWindow()) << "top-level: a message-only window hears no broadcast";

        // SendMessage returns once the window's own thread has answered.
        EXPECT_EQ (SendMessageW (w, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), TRUE);
        EXPECT_EQ (suspends.load(), 0);
        EXPECT_EQ (SendMessageW (w, WM_POWERBROADCAST, PBT_APMSUSPEND, 0), TRUE);
        EXPECT_EQ (suspends.load(), 1);

        EXPECT_NE (SendMessageW (w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE)
            << "a window no one sees cannot hold the session: it does not pretend to";
        SendMessageW (w, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF); // the end was called off
        EXPECT_EQ (endings.load(), 0);
        // Nothing was taken, so hearing a sleep and a called-off ending must leave the list empty.
        EXPECT_TRUE (calls.empty());
        SendMessageW (w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        EXPECT_EQ (endings.load(), 1);
        EXPECT_EQ (calls, std::vector<std::string> { "TerminateProcess(130)" }) << "ended with the code the program gave";
    }
    EXPECT_EQ (listenerWindow(), nullptr) << "gone with the hold";
}
} // namespace
