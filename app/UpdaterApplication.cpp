#include "app/UpdaterApplication.h"

#include "ApplicationInfo.h"
#include "app/UpdaterWiring.h"
#include "log/UpdateLog.h"
#include "panel/MainComponent.h"
#include "panel/UpdaterLookAndFeel.h"
#include "platform/JuceMidiPortLayer.h"
#include "platform/MessageBoxes.h"

const juce::String myProduct ("Tarq R3ux System v1.21");

namespace
{
// The panel's colours were chosen for the framework's classic look; the modern default is
// dark and would draw its labels white on light grey.
juce::LookAndFeel& classicLook()
{
    static UpdaterLookAndFeel look;
    return look;
}
} // namespace

HelloWorldWindow::HelloWorldWindow (UpdaterServices services)
    : juce::DocumentWindow (myProduct + " Updater", juce::Colours::black,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    // Image error boxes, if any, appear while the panel is built, before the window is shown.
    setContentOwned (new MainComponent (services), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

HelloWorldWindow::~HelloWorldWindow() = default;

void HelloWorldWindow::closeButtonPressed()
{
    // Also during an update: the panel's destructor stops the update thread.
    juce::JUCEApplication::quit();
}

struct JUCEHelloWorldApplication::SystemServices
{
    JuceMidiPortLayer midi;
    AlertWindowMessageBoxes boxes;
    UpdateLog log { "tarq-updater", UpdateLog::Destination::stateFolder() };
    UpdaterWiring wiring { midi, boxes, log };
};

JUCEHelloWorldApplication::JUCEHelloWorldApplication() = default;
JUCEHelloWorldApplication::~JUCEHelloWorldApplication() = default;

void JUCEHelloWorldApplication::initialise (const juce::String&)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&classicLook());
    mainWindow = createMainWindow();
}

void JUCEHelloWorldApplication::shutdown()
{
    mainWindow.reset();
    systemServices.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

const juce::String JUCEHelloWorldApplication::getApplicationName() { return applicationInfo::name; }
const juce::String JUCEHelloWorldApplication::getApplicationVersion() { return applicationInfo::version; }
bool JUCEHelloWorldApplication::moreThanOneInstanceAllowed() { return true; }
void JUCEHelloWorldApplication::anotherInstanceStarted (const juce::String&) {}

std::unique_ptr<HelloWorldWindow> JUCEHelloWorldApplication::createMainWindow()
{
    systemServices = std::make_unique<SystemServices>();
    return std::make_unique<HelloWorldWindow> (systemServices->wiring.services());
}
