#pragma once

#include "engine/UpdaterServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The product whose firmware this build carries; the window's title starts with it.
extern const juce::String myProduct;

// The one main window: the update panel below a framework-drawn title bar, minimise and close
// buttons only, not resizable, centred.
class HelloWorldWindow final : public juce::DocumentWindow
{
public:
    explicit HelloWorldWindow (UpdaterServices services);
    ~HelloWorldWindow() override;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelloWorldWindow)
};

class JUCEHelloWorldApplication : public juce::JUCEApplication
{
public:
    JUCEHelloWorldApplication();
    ~JUCEHelloWorldApplication() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

protected:
    // The window for this run, on the operating system's MIDI service with real boxes and a
    // log; the simulated-pedal updater gives its own ports and boxes here.
    virtual std::unique_ptr<HelloWorldWindow> createMainWindow();
    HelloWorldWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    struct SystemServices;
    // Made before the window and gone after it: the panel's destructor still reports to the log.
    std::unique_ptr<SystemServices> systemServices;
    std::unique_ptr<HelloWorldWindow> mainWindow;
};
