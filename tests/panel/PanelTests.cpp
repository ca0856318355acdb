// The update panel: its controls, the device lists and the three buttons.

#include "images/ExpectedDigests.h"
#include "images/ResourceFiles.h"
#include "panel/MainComponent.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "tests/support/MainComponentProbe.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace
{
// Tests take services, midi, boxes, poll and dispatchUntil from TestServices. The output callbacks
// capture this and write to sent, so a panel has to be gone before the fixture is destroyed. The
// tests ensure that by holding the panel in a local of the test body.
struct PanelFixture : public ::testing::Test, public TestServices
{
    // Adds to whatever devices are already present, so a test can call it before the panel is
    // built or later, to play a device being plugged in.
    void addDevices (std::initializer_list<const char*> inputs, std::initializer_list<const char*> outputs)
    {
        for (auto* name : inputs)
            midi.addInputDevice (name);
        // The callback keeps its own copy of the port name, so a recorded message still tells
        // which of several outputs it went to.
        for (auto* name : outputs)
            midi.addOutputDevice (name, [this, n = juce::String (name)] (const std::uint8_t* m, int length) {
                // The update runs on a thread of its own while the test reads the list on another,
                // so the record is written and copied under the same lock.
                const std::lock_guard<std::mutex> guard (sentLock);
                // The bytes are copied here, because the record has to outlast the buffer that m
                // points into.
                sent.push_back ({ n, std::vector<std::uint8_t> (m, m + length) });
            });
    }

    std::unique_ptr<MainComponent> makePanel() { return std::make_unique<MainComponent> (services); }

    // Returns a copy taken under the lock, so the caller can go through it while further messages
    // arrive.
    std::vector<std::pair<juce::String, std::vector<std::uint8_t>>> sentMessages()
    {
        const std::lock_guard<std::mutex> guard (sentLock);
        return sent;
    }

    // Reads the items in display order and checks their ids on the way. The other tests rely on
    // the id being the position plus one: setSelectedId (2) means the second device.
    static std::vector<juce::String> itemsOf (juce::ComboBox& box)
    {
        std::vector<juce::String> items;
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            // Ids start at 1 because a JUCE combo box uses 0 for "nothing selected".
            EXPECT_EQ (box.getItemId (i), i + 1);
            items.push_back (box.getItemText (i));
        }
        return items;
    }


    std::mutex sentLock;
    std::vector<std::pair<juce::String, std::vector<std::uint8_t>>> sent;
};

// ---------------------------------------------------------------------------------------------
struct DeviceListCase
{
    std::vector<const char*> inputs;
    std::vector<const char*> outputs;
    bool executeEnabled;
};

// Combines the panel fixture with a parameter, so each row of the table below gets a fresh set of
// services.
struct ConstructionTest : public PanelFixture, public ::testing::WithParamInterface<DeviceListCase>
{
};

// The devices are added before the panel exists and no button is pressed, so what the boxes show
// can only come from the scan the constructor makes.
TEST_P (ConstructionTest, lists_the_devices_in_order_selects_the_first_and_enables_execute_only_with_both)
{
    const auto& c = GetParam();
    for (auto* name : c.inputs)
        midi.addInputDevice (name);
    // No receiver is needed, since "Execute" is not pressed here and nothing is sent.
    for (auto* name : c.outputs)
        midi.addOutputDevice (name, nullptr);

    auto panel = makePanel();
    MainComponentProbe probe (*panel);

    EXPECT_EQ (itemsOf (probe.inputDeviceBox()), std::vector<juce::String> (c.inputs.begin(), c.inputs.end()));
    EXPECT_EQ (itemsOf (probe.outputDeviceBox()), std::vector<juce::String> (c.outputs.begin(), c.outputs.end()));
    // An empty list has no first item to select, so the box reports id 0; otherwise the first
    // device has id 1.
    EXPECT_EQ (probe.inputDeviceBox().getSelectedId(), c.inputs.empty() ? 0 : 1);
    EXPECT_EQ (probe.outputDeviceBox().getSelectedId(), c.outputs.empty() ? 0 : 1);
    EXPECT_EQ (probe.executeButton().isEnabled(), c.executeEnabled);
    EXPECT_TRUE (probe.exitButton().isEnabled());
    EXPECT_TRUE (probe.rescanButton().isEnabled());
    EXPECT_TRUE (probe.inputDeviceBox().isEnabled());
    EXPECT_TRUE (probe.outputDeviceBox().isEnabled());
    // Building the panel must not start an update; the thread belongs to "Execute".
    EXPECT_FALSE (panel->isThreadRunning());
}

// The four rows are the four combinations of empty and filled lists. Having devices on one side is
// not enough to enable "Execute".
INSTANTIATE_TEST_SUITE_P (DeviceLists, ConstructionTest,
                          ::testing::Values (DeviceListCase { { "In A", "In B" }, { "Out A", "Out B", "Out C" }, true },
                                             DeviceListCase { {}, { "Out A" }, false },
                                             DeviceListCase { { "In A" }, {}, false },
                                             DeviceListCase { {}, {}, false }));

// The panel as its description draws it: places in panel coordinates, component names and
// texts, and colours as (colour id, ARGB) pairs, all as the description writes them.
namespace layout
{
constexpr int width = 500, height = 210;
// ARGB values with an opaque alpha of ff, in the form getARGB() returns them.
constexpr juce::uint32 lightgrey = 0xffd3d3d3, grey = 0xff808080, silver = 0xffc0c0c0, blue = 0xff0000ff;
constexpr int comboBoxButton = 0x1000d00, textButton = 0x1000100, barBackground = 0x1001900, barForeground = 0x1001a00;
// JUCE's justification flags added together: right is 2 and vertically centred is 32, which makes
// 34.
constexpr int centredRight = 34;

struct Colour
{
    int id;
    juce::uint32 argb;
};

struct Control
{
    // Names the row in failure messages and is also the key by which attachedLabels finds its box.
    const char* member;
    // The table is built before any panel exists, so a row can't hold a control. It holds a
    // function that fetches the control from the probe of the panel under test; the lambdas
    // capture nothing and so convert to this plain pointer.
    juce::Component& (*of) (MainComponentProbe&);
    int x, y, w, h;
    const char* name;        // the component's name
    const char* buttonText;  // buttons only
    // Colours the control must have set itself; with an empty list no colour is checked.
    std::vector<Colour> colours;
};

// The right edges show how the places fit together: both boxes and "Rescan Device" end at 476 (120
// + 356 and 356 + 120), the bar and its label at 480 (30 + 450 and 380 + 100). The lowest row ends
// at 170 + 24 = 194, inside the height of 210.
const Control controls[] = {
    { "inputDeviceBox", [] (MainComponentProbe& p) -> juce::Component& { return p.inputDeviceBox(); }, 120, 15, 356, 24, "Input Device", nullptr, { { comboBoxButton, grey } } },
    { "outputDeviceBox", [] (MainComponentProbe& p) -> juce::Component& { return p.outputDeviceBox(); }, 120, 45, 356, 24, "Output Device", nullptr, { { comboBoxButton, grey } } },
    { "executeButton", [] (MainComponentProbe& p) -> juce::Component& { return p.executeButton(); }, 365, 170, 50, 24, "Execute", "Execute", { { textButton, grey } } },
    { "exitButton", [] (MainComponentProbe& p) -> juce::Component& { return p.exitButton(); }, 425, 170, 50, 24, "Exit", "Exit", { { textButton, grey } } },
    { "rescanButton", [] (MainComponentProbe& p) -> juce::Component& { return p.rescanButton(); }, 356, 75, 120, 24, "Rescan Device", "Rescan Device", { { textButton, grey } } },
    { "progressBar", [] (MainComponentProbe& p) -> juce::Component& { return p.progressBar(); }, 30, 130, 450, 24, "", nullptr, { { barBackground, silver }, { barForeground, blue } } },
    { "progressLabel", [] (MainComponentProbe& p) -> juce::Component& { return p.progressLabel(); }, 380, 103, 100, 24, "", nullptr, {} },
};

// The two labels the framework places left of their boxes, within the 120 pixels before x = 120.
const std::pair<const char*, const char*> attachedLabels[] = { { "inputDeviceBox", "Input Device:" },
                                                               { "outputDeviceBox", "Output Device:" } };
} // namespace layout

// Walks the layout table against a real panel, then checks what the table can't express: the bar's
// look-and-feel, the progress text, the attached labels and the background.
TEST_F (PanelFixture, the_controls_carry_the_texts_names_colours_and_places_of_the_layout)
{
    addDevices ({ "In" }, { "Out" });
    auto panel = makePanel();
    MainComponentProbe probe (*panel);

    EXPECT_EQ (panel->getWidth(), layout::width);
    EXPECT_EQ (panel->getHeight(), layout::height);
    EXPECT_EQ (panel->getThreadName(), "SysExThread");

    for (const auto& row : layout::controls)
    {
        SCOPED_TRACE (row.member);
        auto& control = row.of (probe);
        // Bounds are relative to the parent. Together with the parent check on the next line this
        // proves that the places are panel coordinates.
        EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (row.x, row.y, row.w, row.h));
        EXPECT_EQ (control.getParentComponent(), panel.get());
        EXPECT_TRUE (control.isVisible());
        EXPECT_EQ (control.getName(), row.name);
        if (row.buttonText != nullptr)
        {
            auto* button = dynamic_cast<juce::TextButton*> (&control);
            // Has to stop the test on failure, since the next line dereferences the pointer.
            ASSERT_NE (button, nullptr);
            EXPECT_EQ (button->getButtonText(), row.buttonText);
        }
        for (const auto& colour : row.colours)
        {
            // findColour falls back to the look-and-feel when the control has no colour of its
            // own, so a matching default could pass the comparison below. This check rules that
            // out.
            EXPECT_TRUE (control.isColourSpecified (colour.id)) << std::hex << colour.id;
            EXPECT_EQ (control.findColour (colour.id, false).getARGB(), colour.argb) << std::hex << colour.id;
        }
    }
    EXPECT_NE (dynamic_cast<ProgressBarLookAndFeel*> (&probe.progressBar().getLookAndFeel()), nullptr);

    // Before any update nothing has been sent, so the count starts at 0 of the total the panel
    // itself reports.
    EXPECT_EQ (probe.progressLabel().getText(), "0/" + juce::String (probe.totalBytes()));
    EXPECT_EQ (probe.progressLabel().getJustificationType().getFlags(), layout::centredRight);
    EXPECT_EQ (probe.packetSize(), 4096);
    EXPECT_EQ (probe.deviceId(), 0);

    for (const auto& [member, text] : layout::attachedLabels)
    {
        SCOPED_TRACE (text);
        // The member is copied into m because C++17 lambdas can't capture a structured binding.
        // The comparison goes through std::string, as comparing two const char* would compare
        // addresses.
        const auto row = std::find_if (std::begin (layout::controls), std::end (layout::controls),
                                       [m = member] (const auto& r) { return std::string (r.member) == m; });
        ASSERT_NE (row, std::end (layout::controls));
        auto* box = &row->of (probe);
        juce::Label* label = nullptr;
        // An attached label is a child of the panel, not of its box. The progress label is a
        // juce::Label too, so the match is made on the attached component and not on the type
        // alone.
        for (auto* child : panel->getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getAttachedComponent() == box)
                label = l;
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText(), text);
        EXPECT_TRUE (label->isAttachedOnLeft());
        // The label ends exactly where its box begins.
        EXPECT_EQ (label->getRight(), row->x);
        // With row->x at 120 the limit is 0, so the label is not cut off at the panel's left edge.
        EXPECT_GE (label->getX(), row->x - 120);
        EXPECT_EQ (label->getY(), row->y);
        EXPECT_EQ (label->getHeight(), row->h);
    }

    // The panel's own drawing is one fill of the whole panel.
    juce::Image image (juce::Image::ARGB, layout::width, layout::height, true);
    {
        // The Graphics object lives in a block of its own, so that drawing has finished before the
        // pixels are read.
        juce::Graphics g (image);
        // Calling paint directly leaves out the child controls, so just the panel's own drawing
        // reaches the image.
        panel->paint (g);
    }
    // The image was cleared to transparent, so a pixel the fill missed differs from the opaque
    // grey. ASSERT ends the test at the first wrong pixel; EXPECT could report up to 500 * 210 =
    // 105000 of them.
    for (int y = 0; y < layout::height; ++y)
        for (int x = 0; x < layout::width; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), layout::lightgrey) << "x " << x << " y " << y;
}

// Goes through three scans on one panel: from no devices to some, then an input removed, then the
// last output removed.
TEST_F (PanelFixture, rescan_follows_devices_that_appear_and_disappear)
{
    auto panel = makePanel();
    MainComponentProbe probe (*panel);
    EXPECT_FALSE (probe.executeButton().isEnabled());

    addDevices ({ "In A", "In B" }, { "Out A" });
    // triggerClick posts the click to the message queue, so the test has to dispatch messages
    // until the result shows. The later presses call buttonClicked directly and can be checked on
    // the next line.
    probe.rescanButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return probe.executeButton().isEnabled(); }));
    EXPECT_EQ (itemsOf (probe.inputDeviceBox()), (std::vector<juce::String> { "In A", "In B" }));
    EXPECT_EQ (itemsOf (probe.outputDeviceBox()), (std::vector<juce::String> { "Out A" }));
    EXPECT_EQ (probe.inputDeviceBox().getSelectedId(), 1);
    EXPECT_EQ (probe.outputDeviceBox().getSelectedId(), 1);

    // The second input is chosen and the first one removed. The new scan has to select the first
    // item again: id 1, which is now "In B". Keeping id 2 would point past the end of the list.
    probe.inputDeviceBox().setSelectedId (2);
    midi.removeInputDevice ("In A");
    panel->buttonClicked (&probe.rescanButton());
    EXPECT_EQ (itemsOf (probe.inputDeviceBox()), (std::vector<juce::String> { "In B" }));
    EXPECT_EQ (probe.inputDeviceBox().getSelectedId(), 1);
    EXPECT_TRUE (probe.executeButton().isEnabled());

    // With no output left "Execute" must be disabled again, though an input is still selected.
    midi.removeOutputDevice ("Out A");
    panel->buttonClicked (&probe.rescanButton());
    EXPECT_TRUE (itemsOf (probe.outputDeviceBox()).empty());
    EXPECT_FALSE (probe.executeButton().isEnabled());
    EXPECT_EQ (probe.progressLabel().getText(), "0/" + juce::String (probe.totalBytes()));
    // An empty device list is not treated as an error: none of the scans brings up a box.
    EXPECT_TRUE (boxes.boxes().empty());
}

TEST_F (PanelFixture, changing_a_selection_opens_nothing_until_execute)
{
    addDevices ({ "In A", "In B" }, { "Out A", "Out B" });
    auto panel = makePanel();
    MainComponentProbe probe (*panel);

    // Synchronous notification runs the box's listeners before the call returns. With the default
    // asynchronous one the port counts below would be read before the panel had reacted.
    probe.outputDeviceBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (midi.openInputPorts(), 0);
    EXPECT_EQ (midi.openOutputPorts(), 0);
    EXPECT_TRUE (probe.executeButton().isEnabled());
}

// ---------------------------------------------------------------------------------------------
// "Execute"

TEST_F (PanelFixture, execute_with_an_input_that_cannot_open_says_so_and_a_second_press_with_another_input_starts)
{
    // The refusing input comes first in the list, so it is the one the panel has selected when
    // "Execute" is pressed.
    addDevices ({ "Gone In", "Good In" }, { "Out" });
    midi.setRefusesToOpen ("Gone In", true);
    auto panel = makePanel();
    MainComponentProbe probe (*panel);

    panel->buttonClicked (&probe.executeButton());

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { errorBox ("Can't open MIDI In device.") }));
    // The failure is checked from both sides: what the panel believes it holds, and how many ports
    // the MIDI layer counts as open.
    EXPECT_FALSE (probe.inputOpen());
    EXPECT_FALSE (probe.outputOpen());
    EXPECT_EQ (midi.openInputPorts(), 0);
    EXPECT_EQ (midi.openOutputPorts(), 0);
    EXPECT_FALSE (panel->isThreadRunning());
    // A failed start must leave the controls usable, or the user could not choose another input
    // and press again.
    for (auto* control : probe.updateControls())
        EXPECT_TRUE (control->isEnabled());

    probe.inputDeviceBox().setSelectedId (2);
    panel->buttonClicked (&probe.executeButton());
    EXPECT_TRUE (probe.inputOpen());
    EXPECT_TRUE (probe.outputOpen());
    for (auto* control : probe.updateControls())
        EXPECT_FALSE (control->isEnabled());
    // With no pedal answering the update ends in its time-out. The wait covers both the end of the
    // thread and the return of "Exit", as either may be seen first.
    ASSERT_TRUE (dispatchUntil ([&] { return ! panel->isThreadRunning() && probe.exitButton().isEnabled(); }));
}

// The input can be opened here and the output can't. The port counts are checked afterwards
// because an input left open would stay taken after a start that failed.
TEST_F (PanelFixture, execute_with_an_output_that_cannot_open_closes_the_input_again_and_starts_nothing)
{
    addDevices ({ "In" }, { "Gone Out" });
    midi.setRefusesToOpen ("Gone Out", true);
    auto panel = makePanel();
    MainComponentProbe probe (*panel);

    panel->buttonClicked (&probe.executeButton());

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { errorBox ("Can't open MIDI Out device.") }));
    EXPECT_FALSE (probe.inputOpen());
    EXPECT_FALSE (probe.outputOpen());
    EXPECT_EQ (midi.openInputPorts(), 0);
    EXPECT_FALSE (panel->isThreadRunning());
    for (auto* control : probe.updateControls())
        EXPECT_TRUE (control->isEnabled());
    EXPECT_TRUE (sentMessages().empty());
}

// The lists on screen are those of the last scan. When the operating system's list has changed
// since, the chosen position may hold another device: it is never opened in the chosen one's place.
struct ChangedListCase
{
    const char* name;
    bool inputSide;          // which list changes under the selection
    // The text of the error box for the side that changed.
    const char* expectedBox;
};

class ChangedListTest : public PanelFixture, public ::testing::WithParamInterface<ChangedListCase> {};

// For the input row the screen shows "Early In", "Pedal In" with id 2 chosen, while the system now
// has "Pedal In", "Late In". Opening by position would take "Late In". The panel has to refuse,
// even though the chosen device still exists at position 1.
TEST_P (ChangedListTest, a_position_that_now_shows_another_device_is_not_opened)
{
    const auto& c = GetParam();
    addDevices ({ "Early In", "Pedal In" }, { "Early Out", "Pedal Out" });
    auto panel = makePanel();
    MainComponentProbe probe (*panel);
    probe.inputDeviceBox().setSelectedId (2);
    probe.outputDeviceBox().setSelectedId (2);

    // The device before the chosen one goes away, and another one comes after it.
    if (c.inputSide)
    {
        midi.removeInputDevice ("Early In");
        midi.addInputDevice ("Late In");
    }
    else
    {
        midi.removeOutputDevice ("Early Out");
        midi.addOutputDevice ("Late Out", nullptr);
    }
    // "Execute" is pressed without a rescan in between, so the boxes still show the old lists.
    panel->buttonClicked (&probe.executeButton());

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { errorBox (c.expectedBox) }));
    // In the output row the input side is unchanged and could be opened, so this also checks that
    // no input port stays open after the output is refused.
    EXPECT_EQ (midi.openInputPorts(), 0);
    EXPECT_EQ (midi.openOutputPorts(), 0);
    EXPECT_FALSE (panel->isThreadRunning());
    EXPECT_TRUE (sentMessages().empty());
    for (auto* control : probe.updateControls())
        EXPECT_TRUE (control->isEnabled());
}

INSTANTIATE_TEST_SUITE_P (Lists, ChangedListTest,
                          ::testing::Values (ChangedListCase { "input", true, "Can't open MIDI In device." },
                                             ChangedListCase { "output", false, "Can't open MIDI Out device." }),
                          [] (const auto& instance) { return std::string (instance.param.name); });

// Follows one update from the press to its time-out, checking the state right after the press and
// again once the thread has ended. The second device is chosen on both sides, so that opening the
// first by default would show.
TEST_F (PanelFixture, execute_opens_the_selected_ports_greys_out_all_five_controls_and_runs_the_update_once)
{
    addDevices ({ "In A", "In B" }, { "Out A", "Out B" });
    auto panel = makePanel();
    MainComponentProbe probe (*panel);
    probe.inputDeviceBox().setSelectedId (2);
    probe.outputDeviceBox().setSelectedId (2);

    // Record the order in which "Execute" greys the controls out.
    struct DisableOrder final : public juce::ComponentListener
    {
        void componentEnablementChanged (juce::Component& c) override
        {
            // The listener is told of enabling as well as disabling, so controls coming back later
            // are left out of the record.
            if (! c.isEnabled())
                order.push_back (&c);
        }
        std::vector<juce::Component*> order;
    } disableOrder;
    for (auto* control : probe.updateControls())
        control->addComponentListener (&disableOrder);

    panel->buttonClicked (&probe.executeButton());

    // Compares the controls and their sequence, so a control left enabled or greyed out in another
    // order fails.
    EXPECT_EQ (disableOrder.order, probe.updateControls());
    EXPECT_EQ (midi.openInputPorts(), 1);
    EXPECT_EQ (midi.openOutputPorts(), 1);

    // Nobody answers: the identity request times out, and only "Exit" comes back.
    ASSERT_TRUE (dispatchUntil ([&] { return ! panel->isThreadRunning() && probe.exitButton().isEnabled(); }));
    // disableOrder is declared after the panel and is destroyed before it. Without this the
    // controls would be left with a pointer to a dead listener.
    for (auto* control : probe.updateControls())
        control->removeComponentListener (&disableOrder);

    const auto messages = sentMessages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].first, "Out B");
    // The identity request of the MIDI standard, F0 7E id 06 01 F7, with the device id 0.
    EXPECT_EQ (messages[0].second, (std::vector<std::uint8_t> { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }));
    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { errorBox ("Time out error(1)") }));
    // The time-out is reached by counting polls, so the exact number can be checked.
    EXPECT_EQ (poll.count(), 30000);
    EXPECT_TRUE (probe.exitButton().isEnabled());
    // After the time-out "Execute" stays off and the ports stay open, so from this state the user
    // can only press "Exit".
    EXPECT_FALSE (probe.executeButton().isEnabled());
    EXPECT_FALSE (probe.rescanButton().isEnabled());
    EXPECT_FALSE (probe.inputDeviceBox().isEnabled());
    EXPECT_FALSE (probe.outputDeviceBox().isEnabled());
    EXPECT_TRUE (probe.inputOpen());
    EXPECT_TRUE (probe.outputOpen());
}

// The tests are built with the project's placeholder images: no firmware, so they are written
// to a port that is not the simulated pedal only when the user says so, and the question's
// default keeps them from it.
struct PlaceholderCase
{
    // The port name alone decides whether the question is put; "Simulated Pedal" is the one that
    // goes without it.
    const char* output;
    bool answer;
    // Whether the question must appear.
    bool asked;
    // Whether the ports open and the update runs.
    bool started;
};

TEST_F (PanelFixture, placeholder_images_go_to_a_real_pedal_only_when_the_user_says_so)
{
    ASSERT_TRUE (ExpectedDigests::placeholders) << "the tests are meant to be built with the placeholder images";
    // In the last row the answer is "no" but the update still starts, which shows that the answer
    // plays no part when nothing is asked.
    for (const auto& c : { PlaceholderCase { "Pedal Out", false, true, false }, PlaceholderCase { "Pedal Out", true, true, true },
                           PlaceholderCase { "Simulated Pedal", false, false, true } })
    {
        SCOPED_TRACE (juce::String (c.output) + (c.answer ? ", written anyway" : ", cancelled"));
        // Each row gets its own services instead of the fixture's, so questions, boxes and poll
        // counts start from nothing.
        TestServices test;
        test.midi.addInputDevice ("Pedal In");
        test.midi.addOutputDevice (c.output, nullptr);
        // Has to be set before the press, because the question is answered while buttonClicked
        // runs.
        test.boxes.setAnswer (c.answer);
        auto panel = std::make_unique<MainComponent> (test.services);
        MainComponentProbe probe (*panel);
        panel->buttonClicked (&probe.executeButton());

        const auto questions = test.boxes.questions();
        // Stops the test on a mismatch, since questions[0] is read below.
        ASSERT_EQ (questions.size(), c.asked ? 1u : 0u);
        if (c.asked)
        {
            EXPECT_EQ (questions[0].title, "Placeholder images");
            EXPECT_TRUE (questions[0].message.contains ("not with firmware")) << questions[0].message;
            EXPECT_TRUE (questions[0].message.contains ("\"Pedal Out\"")) << questions[0].message;
        }
        EXPECT_EQ (probe.inputOpen(), c.started);
        EXPECT_EQ (probe.outputOpen(), c.started);
        EXPECT_EQ (probe.executeButton().isEnabled(), ! c.started);
        if (c.started)
        {
            // Nobody answers: the update that went ahead ends in its identity time-out.
            ASSERT_TRUE (dispatchUntil ([&] { return ! panel->isThreadRunning() && probe.exitButton().isEnabled(); }));
            // Questions are recorded apart from boxes, so the time-out is the one box here even
            // when a question came first.
            EXPECT_EQ (test.boxes.boxes(), (std::vector<RecordedBox> { errorBox ("Time out error(1)") }));
        }
        else
        {
            // Cancelled: nothing opened, no thread, every control as it was, no box.
            EXPECT_FALSE (panel->isThreadRunning());
            EXPECT_EQ (test.midi.openInputPorts(), 0);
            EXPECT_EQ (test.midi.openOutputPorts(), 0);
            for (auto* control : probe.updateControls())
                EXPECT_TRUE (control->isEnabled());
            EXPECT_TRUE (test.boxes.boxes().empty());
            EXPECT_EQ (test.poll.count(), 0);
        }
        // The panel was built on this row's services, so it goes before they do.
        panel.reset();
    }
}

// The thread is caught at a known point, inside its first poll, before the panel is destroyed.
// Otherwise the test might destroy the panel before the wait had begun and prove nothing.
TEST_F (PanelFixture, destroying_the_panel_during_an_update_stops_the_thread_and_closes_both_ports_at_once)
{
    addDevices ({ "In" }, { "Out" });
    // The update stays inside one poll of its identity wait until it is asked to exit; any
    // poll after that means the wait went on.
    PollHeldUntilExit held;
    // held is captured by reference and declared before the panel, so it is still alive while the
    // panel's destructor stops the thread. The callback is in place before "Execute" starts
    // anything that polls.
    poll.onPoll = [&held] { held.poll(); };
    auto panel = makePanel();
    // held needs the panel to see the exit request, so it is given here, after the panel is built
    // and before the thread starts.
    held.updating = panel.get();
    MainComponentProbe probe (*panel);
    panel->buttonClicked (&probe.executeButton());
    ASSERT_TRUE (dispatchUntil ([&] { return held.waiting.load(); }));

    // From here on the probe refers to a destroyed panel and must not be used; the checks below
    // ask the services instead.
    panel.reset();

    EXPECT_EQ (poll.count(), 1);
    EXPECT_EQ (held.pollsAfterExitRequest.load(), 0);
    EXPECT_EQ (midi.openInputPorts(), 0);
    EXPECT_EQ (midi.openOutputPorts(), 0);
    EXPECT_TRUE (boxes.boxes().empty());
    // The identity request had already gone out before the wait began, and stopping the update
    // sends nothing more.
    EXPECT_EQ (sentMessages().size(), 1u);
}
} // namespace
