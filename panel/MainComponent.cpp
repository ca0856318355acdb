/*
 * Builds and runs the message-thread side of the update panel: it creates the controls, keeps the
 * two device lists and opens the chosen ports. A run passes from the Execute button, or from a
 * host that first calls chooseDevices, into execute(), which stops at the first condition not met
 * and otherwise hands over to the update thread. The lists and the boxes are filled together, so a
 * box's item index is also the index into its name list. The ports are shared with the update
 * thread and the MIDI input thread, so the order in which they are opened, announced and closed
 * matters.
 */
#include "panel/MainComponent.h"

#include "images/ExpectedDigests.h"

#include "platform/MessageBoxes.h"
#include "protocol/DeviceFirmData.h"

namespace
{
constexpr int panelWidth = 500;
constexpr int panelHeight = 210;
constexpr int stopTimeoutMs = 2000;

struct ControlBounds
{
    int x, y, width, height;
};

// Left, top, width and height in panel pixels. Edges are lined up by hand: the device boxes end at
// 120 + 356 = 476, as does the rescan button at 356 + 120, while the bar and its counter both end
// at 480. Moving one means checking the others.
constexpr ControlBounds inputBoxBounds { 120, 15, 356, 24 };
constexpr ControlBounds outputBoxBounds { 120, 45, 356, 24 };
constexpr ControlBounds executeBounds { 365, 170, 50, 24 };
constexpr ControlBounds exitBounds { 425, 170, 50, 24 };
constexpr ControlBounds rescanBounds { 356, 75, 120, 24 };
constexpr ControlBounds progressBarBounds { 30, 130, 450, 24 };
constexpr ControlBounds progressLabelBounds { 380, 103, 100, 24 };

void place (juce::Component* component, ControlBounds b)
{
    component->setBounds (b.x, b.y, b.width, b.height);
}

void fillDeviceBox (juce::ComboBox& box, const juce::StringArray& names)
{
    // Item ids start at 1 because JUCE keeps id 0 for "nothing selected": name 0 gets id 1, name 1
    // gets id 2. Code elsewhere uses the item index, which starts at 0 like the name list.
    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);
    box.setSelectedId (1, juce::sendNotification);
}

// The button is allocated bare and belongs to the parent's child list; it lives until the panel's
// destructor calls deleteAllChildren.
juce::TextButton* makeButton (juce::Component& parent, juce::Button::Listener& listener, const juce::String& text)
{
    auto* button = new juce::TextButton (text, {});
    parent.addAndMakeVisible (button);
    button->addListener (&listener);
    button->setColour (juce::TextButton::buttonColourId, juce::Colours::grey);
    return button;
}
} // namespace

MainComponent::MainComponent (UpdaterServices s)
    : juce::Thread ("SysExThread"),
      services (s)
{
    panelForPosts = this;
    sendBuffer = std::make_unique<std::uint8_t[]> (static_cast<size_t> (DeviceFirmData::getSizeSendbuffer()));
    packetSize = DeviceFirmData::getPacketSize();
    regionOffset = 0;
    totalBytes = 0;
    writtenBytes = 0;

    // Runs after the counters are zeroed and before the progress label is made, since the label
    // shows the total of the loaded images.
    loadImages();

    auto makeDeviceBox = [this] (const juce::String& name, const juce::String& labelText,
                                 const juce::StringArray& names) {
        auto* box = new juce::ComboBox (name);
        addAndMakeVisible (box);
        // Attaching puts the label among the panel's children, to the left of the box, and makes
        // it follow the box. That is why resized() does not place it and deleteAllChildren frees
        // it too.
        auto* label = new juce::Label ({}, labelText);
        label->attachToComponent (box, true);
        fillDeviceBox (*box, names);
        box->addListener (this);
        box->setColour (juce::ComboBox::buttonColourId, juce::Colours::grey);
        return box;
    };

    inputDeviceNames = services.midi.getInputDeviceNames();
    inputDeviceBox = makeDeviceBox ("Input Device", "Input Device:", inputDeviceNames);
    outputDeviceNames = services.midi.getOutputDeviceNames();
    outputDeviceBox = makeDeviceBox ("Output Device", "Output Device:", outputDeviceNames);

    executeButton = makeButton (*this, *this, "Execute");
    if (outputDeviceNames.isEmpty() || inputDeviceNames.isEmpty())
        executeButton->setEnabled (false);
    exitButton = makeButton (*this, *this, "Exit");
    rescanButton = makeButton (*this, *this, "Rescan Device");

    progress = 0.0;
    // The bar keeps a reference to progress, not a copy, so the member has to outlive the bar.
    progressBar = new juce::ProgressBar (progress);
    addAndMakeVisible (progressBar);
    progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::silver);
    progressBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colours::blue);
    progressBar->setLookAndFeel (&progressLook);

    progressLabel = new juce::Label ({}, juce::String::formatted ("0/%d", totalBytes));
    addAndMakeVisible (progressLabel);
    progressLabel->setJustificationType (juce::Justification::centredRight);

    // Last, because setting the size calls resized(), which dereferences every control.
    setSize (panelWidth, panelHeight);
}

MainComponent::~MainComponent()
{
    // The update thread watches for this request in every wait, a box it waits for included;
    // JUCE would kill it (and with it the process) only after the time-out.
    if (isThreadRunning())
        stopThread (stopTimeoutMs);

    // The ports go only after the thread has been stopped, as it sends through midiOutput.
    closeInput();
    midiOutput.reset();

    progressBar->setLookAndFeel (nullptr);
    deleteAllChildren();
    sendBuffer.reset();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::lightgrey);
}

void MainComponent::resized()
{
    place (inputDeviceBox, inputBoxBounds);
    place (outputDeviceBox, outputBoxBounds);
    place (executeButton, executeBounds);
    place (exitButton, exitBounds);
    place (rescanButton, rescanBounds);
    place (progressBar, progressBarBounds);
    place (progressLabel, progressLabelBounds);
}

void MainComponent::comboBoxChanged (juce::ComboBox*)
{
    // The choice is not stored here; execute() reads it from the boxes when it starts.
    repaint();
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == exitButton)
    {
        juce::JUCEApplicationBase::quit();
        return;
    }

    if (button == executeButton)
    {
        execute();
        return;
    }

    if (button == rescanButton)
    {
        updateMIDIDeviceList();
        executeButton->setEnabled (! outputDeviceNames.isEmpty() && ! inputDeviceNames.isEmpty());
    }
}

bool MainComponent::chooseDevices (int inputIndex, const juce::String& inputName, int outputIndex,
                                   const juce::String& outputName)
{
    // Both positions and both names are checked before either box moves, so a refusal leaves the
    // earlier choice intact. With two inputs, index 2 or -1 is refused, as is index 1 if another
    // name now stands there.
    if (! juce::isPositiveAndBelow (inputIndex, inputDeviceNames.size()) || inputDeviceNames[inputIndex] != inputName
        || ! juce::isPositiveAndBelow (outputIndex, outputDeviceNames.size()) || outputDeviceNames[outputIndex] != outputName)
        return false;
    inputDeviceBox->setSelectedItemIndex (inputIndex, juce::sendNotification);
    outputDeviceBox->setSelectedItemIndex (outputIndex, juce::sendNotification);
    return true;
}

void MainComponent::execute()
{
    // Every region needs its image before a port is opened, so an update cannot begin with only
    // some of them.
    for (int region = 0; region < flashRegionCount; ++region)
    {
        if (! imageOf (region).ready)
        {
            report (UpdateOutcome::imagesNotLoaded);
            return;
        }
    }

    // The project's placeholder images are no firmware: written into a real pedal they would
    // leave it unusable. Only a deliberate answer writes them anywhere but a simulated pedal.
    const int chosenOutput = outputDeviceBox->getSelectedItemIndex();
    if (ExpectedDigests::placeholders && ! outputDeviceNames[chosenOutput].contains (simulatedPedalName)
        && ! services.boxes.ask ("Placeholder images",
                                 "This updater was built with the project's placeholder images, not with firmware.\n"
                                 "Written into a real pedal they would leave it unusable until it is updated "
                                 "with real firmware.\n\nWrite them to \"" + outputDeviceNames[chosenOutput] + "\" anyway?",
                                 "Write anyway", "Cancel"))
        return;

    // Cleared before the input opens, so no result of an earlier run is taken for one of this run.
    lastResult = 0;
    replyStatus.store (0);

    closeInput();

    // The port opened is the one shown: a list that changed since the last scan moves
    // other devices under the chosen position.
    const int inputIndex = inputDeviceBox->getSelectedItemIndex();
    midiInput = services.midi.openInput (inputIndex, inputDeviceNames[inputIndex], this);
    if (midiInput == nullptr)
    {
        report (UpdateOutcome::inputNotOpened);
        return;
    }
    midiInputName = inputDeviceNames[inputIndex];
    // Set before start(), so that the listener already recognises the source when the first
    // message arrives.
    replySource.store (midiInput->source(), std::memory_order_release);
    midiInput->start();

    // The old output is released before the new one is opened, as the same device may be chosen
    // again.
    midiOutput.reset();
    const int outputIndex = outputDeviceBox->getSelectedItemIndex();
    auto opened = services.midi.openOutput (outputIndex, outputDeviceNames[outputIndex]);
    midiOutput = std::move (opened.port);
    if (midiOutput == nullptr)
    {
        // Every request leaves through the output: without one there is no update, and
        // the input just opened is closed again so the user can choose anew.
        closeInput();
        // The observer gets the system's reason before the outcome is reported.
        services.observer.outputFailed (opened.failure);
        report (UpdateOutcome::outputNotOpened);
        return;
    }

    // Disabled before the thread starts, so no click can replace the ports or rescan the lists
    // during the update. The early returns above leave the controls usable for another try.
    executeButton->setEnabled (false);
    exitButton->setEnabled (false);
    rescanButton->setEnabled (false);
    inputDeviceBox->setEnabled (false);
    outputDeviceBox->setEnabled (false);

    startThread();
}

void MainComponent::updateMIDIDeviceList()
{
    // Names and items are cleared together to keep their indexes matched and the ids unique.
    // Refilling selects the first device again, so a rescan drops the earlier choice.
    inputDeviceNames.clear();
    outputDeviceNames.clear();
    inputDeviceBox->clear (juce::sendNotification);
    outputDeviceBox->clear (juce::sendNotification);

    inputDeviceNames = services.midi.getInputDeviceNames();
    fillDeviceBox (*inputDeviceBox, inputDeviceNames);
    outputDeviceNames = services.midi.getOutputDeviceNames();
    fillDeviceBox (*outputDeviceBox, outputDeviceNames);
}

void MainComponent::closeInput()
{
    // The source is withdrawn first, so a callback still arriving while the port stops no longer
    // matches it. Calling this with no input open is harmless.
    replySource.store (nullptr, std::memory_order_release);
    if (midiInput != nullptr)
    {
        midiInput->stop();
        midiInput.reset();
    }
}
