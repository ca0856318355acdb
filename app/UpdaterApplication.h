#pragma once

#include "engine/UpdateState.h"
#include "engine/UpdaterServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class MessageBoxes;

// The product whose firmware this build carries; the window's title starts with it.
extern const juce::String myProduct;

// The one main window: the update panel below a framework-drawn title bar, minimise and close
// buttons only, not resizable, centred. Its close button asks first while the pedal's flash
// is being rewritten.
class HelloWorldWindow final : public juce::DocumentWindow
{
public:
    // state: the update's, fed by services.observer; it outlives the window.
    HelloWorldWindow (UpdaterServices services, const UpdateState& state);
    ~HelloWorldWindow() override;

    // Quits at once, unless an update is under way: then only if the user says so.
    void closeButtonPressed() override;

    // The system asks the program to end (a shutdown, a logout; on Windows its refusal keeps
    // the session up). While the pedal is being written: the close button's question, asked
    // once the system's call has returned, and nothing ends unless the answer is "Close
    // anyway". Before the first erase and after the ending: quits at once.
    void systemRequestedQuit();

    // The pedal has been sent its first request and no outcome has been reported yet.
    bool updateUnderWay() const { return state.underWay(); }
    // The pedal's flash is being rewritten: from the first erase to the update's outcome. Not
    // the same as the update thread running: that thread also waits on the completion and error
    // boxes, and closing then cuts nothing short.
    bool writingUnderWay() const { return state.writing(); }

private:
    const UpdateState& state;
    MessageBoxes& boxes;
    bool asking = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelloWorldWindow)
};

class JUCEHelloWorldApplication : public juce::JUCEApplication
{
public:
    JUCEHelloWorldApplication();
    // keepLog false: the window writes no log of its updates (tarq-updater --no-log).
    explicit JUCEHelloWorldApplication (bool keepLog);
    ~JUCEHelloWorldApplication() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    // Asks the main window, which asks the person while the pedal is being written.
    void systemRequestedQuit() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    // The box at start-up when the operating system's MIDI service cannot be opened.
    static constexpr const char* noMidiServiceTitle = "No MIDI service";

protected:
    // The window for this run, on the operating system's MIDI service with real boxes and a
    // log; the simulated-pedal updater gives its own ports and boxes here.
    virtual std::unique_ptr<HelloWorldWindow> createMainWindow();
    HelloWorldWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    struct SystemServices;
    // Made before the window and gone after it: the panel's destructor still reports to the log.
    std::unique_ptr<SystemServices> systemServices;
    bool keepLog = true;
    std::unique_ptr<HelloWorldWindow> mainWindow;
};
