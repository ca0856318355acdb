#include "app/UpdaterApplication.h"

#include "ApplicationInfo.h"
#include "app/NextStepBoxes.h"
#include "platform/SystemWords.h"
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

HelloWorldWindow::HelloWorldWindow (UpdaterServices services, const UpdateState& s)
    : juce::DocumentWindow (myProduct + " Updater", juce::Colours::black,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      state (s),
      boxes (services.boxes)
{
    // Image error boxes, if any, appear while the panel is built, before the window is shown.
    setContentOwned (new MainComponent (services), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

HelloWorldWindow::~HelloWorldWindow()
{
    // The panel's update thread is stopped before anything it reports to goes.
    clearContentComponent();
}

void HelloWorldWindow::closeButtonPressed()
{
    // A second close while the question is up (the window manager's, say) waits for its answer.
    if (asking)
        return;
    if (updateUnderWay())
    {
        const juce::ScopedValueSetter<bool> questionUp (asking, true);
        if (! boxes.ask ("Update in progress",
                         "An update is running. Closing now stops it with the pedal's firmware half written, "
                         "and the pedal cannot be used until a new update completes.",
                         "Close anyway", "Keep updating"))
            return;
    }
    // The panel's destructor stops an update thread that still runs.
    juce::JUCEApplication::quit();
}

void HelloWorldWindow::systemRequestedQuit()
{
    if (! writingUnderWay())
    {
        juce::JUCEApplication::quit();
        return;
    }
    // Not asked inside the system's call: Windows waits on that call's answer (a refusal)
    // while the question may wait for a person who is not there.
    juce::MessageManager::callAsync ([window = juce::Component::SafePointer<HelloWorldWindow> (this)] {
        if (window != nullptr)
            window->closeButtonPressed();
    });
}

struct JUCEHelloWorldApplication::SystemServices
{
    explicit SystemServices (bool withLog)
        : log ("tarq-updater", withLog ? UpdateLog::Destination::stateFolder() : UpdateLog::Destination::nowhere(), state)
    {
    }

    JuceMidiPortLayer midi;
    AlertWindowMessageBoxes alertBoxes;
    UpdateState state; // before the log, which reads it to its last line
    UpdateLog log;
    NextStepBoxes boxes { alertBoxes, state, [this] { return log.file(); } };
    UpdaterWiring wiring { state, midi, boxes, log };
};

JUCEHelloWorldApplication::JUCEHelloWorldApplication() = default;
JUCEHelloWorldApplication::JUCEHelloWorldApplication (bool keep) : keepLog (keep) {}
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
void JUCEHelloWorldApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->systemRequestedQuit();
    else
        quit();
}

bool JUCEHelloWorldApplication::moreThanOneInstanceAllowed() { return true; }
void JUCEHelloWorldApplication::anotherInstanceStarted (const juce::String&) {}

std::unique_ptr<HelloWorldWindow> JUCEHelloWorldApplication::createMainWindow()
{
    // The box below says what is wrong; alsa-lib's lines on a terminal no one sees would not.
    JuceMidiPortLayer::keepServiceErrorsOffTheTerminal();
    const auto noService = JuceMidiPortLayer::serviceFailure();
    const bool midiService = noService.kind == PortFailure::Kind::none;
    const auto why = midiService ? juce::String() : JuceMidiPortLayer::describeServiceFailure (noService);
    // A device this user may not open has a next step of its own, from the one table.
    const auto next = serviceNextStep (noService, NextStepReader::windowClosed).next;

    systemServices = std::make_unique<SystemServices> (keepLog);
    auto window = std::make_unique<HelloWorldWindow> (systemServices->wiring.services(), systemServices->state);
    if (! midiService)
    {
        // Two empty lists and a greyed "Execute" would otherwise be all there is to see.
        const auto text = "No MIDI service: " + why + ".\n\nNo MIDI port can be listed, so \"Execute\" stays disabled. "
                          + (next.isNotEmpty() ? "To use the MIDI devices, " + next + "."
                                               : "Once the MIDI service runs (" + juce::String (systemwords::midiServiceStarts())
                                                     + "), start the updater again.");
        // Logged as every box is, so that this run too leaves its log.
        systemServices->log.note ("no MIDI service: " + why);
        systemServices->log.boxShown (true, noMidiServiceTitle, text);
        systemServices->alertBoxes.show (juce::MessageBoxIconType::WarningIcon, noMidiServiceTitle, text);
    }
    return window;
}
