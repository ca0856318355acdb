// The update panel: its controls, the device lists and the three buttons.

#include "images/ExpectedDigests.h"
#include "images/ResourceFiles.h"
#include "panel/MainComponent.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "tests/support/MainComponentProbe.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
struct PanelFixture : public ::testing::Test, public TestServices
{
    void addDevices (std::initializer_list<const char*> inputs, std::initializer_list<const char*> outputs)
    {
        for (auto* name : inputs)
            midi.addInputDevice (name);
        for (auto* name : outputs)
            midi.addOutputDevice (name, [this, n = juce::String (name)] (const std::uint8_t* m, int length) {
                const std::lock_guard<std::mutex> guard (sentLock);
                sent.push_back ({ n, std::vector<std::uint8_t> (m, m + length) });
            });
    }

    std::unique_ptr<MainComponent> makePanel() { return std::make_unique<MainComponent> (services); }

    std::vector<std::pair<juce::String, std::vector<std::uint8_t>>> sentMessages()
    {
        const std::lock_guard<std::mutex> guard (sentLock);
        return sent;
    }

    static std::vector<juce::String> itemsOf (juce::ComboBox& box)
    {
        std::vector<juce::String> items;
        for (int i = 0; i < box.getNumItems(); ++i)
        {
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

struct ConstructionTest : public PanelFixture, public ::testing::WithParamInterface<DeviceListCase>
{
};

TEST_P (ConstructionTest, lists_the_devices_in_order_selects_the_first_and_enables_execute_only_with_both)
{
    const auto& c = GetParam();
    for (auto* name : c.inputs)
        midi.addInputDevice (name);
    for (auto* name : c.outputs)
        midi.addOutputDevice (name, nullptr);

    auto panel = makePanel();
    MainComponentProbe probe (*panel);

    EXPECT_EQ (itemsOf (probe.inputDeviceBox()), std::vector<juce::String> (c.inputs.begin(), c.inputs.end()));
    EXPECT_EQ (itemsOf (probe.outputDeviceBox()), std::vector<juce::String> (c.outputs.begin(), c.outputs.end()));
    EXPECT_EQ (probe.inputDeviceBox().getSelectedId(), c.inputs.empty() ? 0 : 1);
    EXPECT_EQ (probe.outputDeviceBox().getSelectedId(), c.outputs.empty() ? 0 : 1);
    EXPECT_EQ (probe.executeButton().isEnabled(), c.executeEnabled);
    EXPECT_TRUE (probe.exitButton().isEnabled());
    EXPECT_TRUE (probe.rescanButton().isEnabled());
    EXPECT_TRUE (probe.inputDeviceBox().isEnabled());
    EXPECT_TRUE (probe.outputDeviceBox().isEnabled());
    EXPECT_FALSE (panel->isThreadRunning());
}

INSTANTIATE_TEST_SUITE_P (DeviceLists, ConstructionTest,
                          ::testing::Values (DeviceListCase { { "In A", "In B" }, { "Out A", "Out B", "Out C" }, true },
                                             DeviceListCase { {}, { "Out A" }, false },
                                             DeviceListCase { { "In A" }, {}, false },
                                             DeviceListCase { {}, {}, false }));

TEST_F (PanelFixture, the_controls_carry_the_texts_names_colours_and_places_of_the_layout)
{
    addDevices ({ "In" }, { "Out" });
    auto panel = makePanel();
    MainComponentProbe probe (*panel);

    EXPECT_EQ (panel->getWidth(), 500);
    EXPECT_EQ (panel->getHeight(), 210);
    EXPECT_EQ (panel->getThreadName(), "SysExThread");

    struct Expected
    {
        juce::Component* control;
        juce::Rectangle<int> bounds;
    };
    const Expected layout[] = {
        { &probe.inputDeviceBox(), { 120, 15, 356, 24 } },  { &probe.outputDeviceBox(), { 120, 45, 356, 24 } },
        { &probe.executeButton(), { 365, 170, 50, 24 } },   { &probe.exitButton(), { 425, 170, 50, 24 } },
        { &probe.rescanButton(), { 356, 75, 120, 24 } },    { &probe.progressBar(), { 30, 130, 450, 24 } },
        { &probe.progressLabel(), { 380, 103, 100, 24 } },
    };
    for (const auto& e : layout)
    {
        EXPECT_EQ (e.control->getBounds(), e.bounds) << e.control->getName();
        EXPECT_EQ (e.control->getParentComponent(), panel.get());
        EXPECT_TRUE (e.control->isVisible());
    }

    EXPECT_EQ (probe.inputDeviceBox().getName(), "Input Device");
    EXPECT_EQ (probe.outputDeviceBox().getName(), "Output Device");
    EXPECT_EQ (probe.executeButton().getButtonText(), "Execute");
    EXPECT_EQ (probe.exitButton().getButtonText(), "Exit");
    EXPECT_EQ (probe.rescanButton().getButtonText(), "Rescan Device");

    for (auto* box : { &probe.inputDeviceBox(), &probe.outputDeviceBox() })
        EXPECT_EQ (box->findColour (juce::ComboBox::buttonColourId), juce::Colours::grey);
    for (auto* button : { &probe.executeButton(), &probe.exitButton(), &probe.rescanButton() })
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colours::grey);
    EXPECT_EQ (probe.progressBar().findColour (juce::ProgressBar::backgroundColourId), juce::Colours::silver);
    EXPECT_EQ (probe.progressBar().findColour (juce::ProgressBar::foregroundColourId), juce::Colours::blue);
    EXPECT_NE (dynamic_cast<ProgressBarLookAndFeel*> (&probe.progressBar().getLookAndFeel()), nullptr);

    EXPECT_EQ (probe.progressLabel().getText(), "0/" + juce::String (probe.totalBytes()));
    EXPECT_EQ (probe.progressLabel().getJustificationType(), juce::Justification (juce::Justification::centredRight));
    EXPECT_EQ (probe.packetSize(), 4096);
    EXPECT_EQ (probe.deviceId(), 0);

    // The attached labels sit in the 120 pixels left of their boxes, as high as them.
    const std::pair<juce::ComboBox*, const char*> labelled[] = { { &probe.inputDeviceBox(), "Input Device:" },
                                                                 { &probe.outputDeviceBox(), "Output Device:" } };
    for (const auto& [box, text] : labelled)
    {
        juce::Label* label = nullptr;
        for (auto* child : panel->getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getAttachedComponent() == box)
                label = l;
        ASSERT_NE (label, nullptr) << text;
        EXPECT_EQ (label->getText(), text);
        EXPECT_TRUE (label->isAttachedOnLeft());
        EXPECT_EQ (label->getRight(), box->getX());
        EXPECT_GE (label->getX(), 0);
        EXPECT_EQ (label->getY(), box->getY());
        EXPECT_EQ (label->getHeight(), box->getHeight());
    }
}

TEST_F (PanelFixture, rescan_follows_devices_that_appear_and_disappear)
{
    auto panel = makePanel();
    MainComponentProbe probe (*panel);
    EXPECT_FALSE (probe.executeButton().isEnabled());

    addDevices ({ "In A", "In B" }, { "Out A" });
    probe.rescanButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return probe.executeButton().isEnabled(); }));
    EXPECT_EQ (itemsOf (probe.inputDeviceBox()), (std::vector<juce::String> { "In A", "In B" }));
    EXPECT_EQ (itemsOf (probe.outputDeviceBox()), (std::vector<juce::String> { "Out A" }));
    EXPECT_EQ (probe.inputDeviceBox().getSelectedId(), 1);
    EXPECT_EQ (probe.outputDeviceBox().getSelectedId(), 1);

    probe.inputDeviceBox().setSelectedId (2);
    midi.removeInputDevice ("In A");
    panel->buttonClicked (&probe.rescanButton());
    EXPECT_EQ (itemsOf (probe.inputDeviceBox()), (std::vector<juce::String> { "In B" }));
    EXPECT_EQ (probe.inputDeviceBox().getSelectedId(), 1);
    EXPECT_TRUE (probe.executeButton().isEnabled());

    midi.removeOutputDevice ("Out A");
    panel->buttonClicked (&probe.rescanButton());
    EXPECT_TRUE (itemsOf (probe.outputDeviceBox()).empty());
    EXPECT_FALSE (probe.executeButton().isEnabled());
    EXPECT_EQ (probe.progressLabel().getText(), "0/" + juce::String (probe.totalBytes()));
    EXPECT_TRUE (boxes.boxes().empty());
}

TEST_F (PanelFixture, changing_a_selection_opens_nothing_until_execute)
{
    addDevices ({ "In A", "In B" }, { "Out A", "Out B" });
    auto panel = makePanel();
    MainComponentProbe probe (*panel);

    probe.outputDeviceBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (midi.openInputPorts(), 0);
    EXPECT_EQ (midi.openOutputPorts(), 0);
    EXPECT_TRUE (probe.executeButton().isEnabled());
}

// ---------------------------------------------------------------------------------------------
// "Execute"

TEST_F (PanelFixture, execute_with_an_input_that_cannot_open_says_so_and_a_second_press_with_another_input_starts)
{
    addDevices ({ "Gone In", "Good In" }, { "Out" });
    midi.setRefusesToOpen ("Gone In", true);
    auto panel = makePanel();
    MainComponentProbe probe (*panel);

    panel->buttonClicked (&probe.executeButton());

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { errorBox ("Can't open MIDI In device.") }));
    EXPECT_FALSE (probe.inputOpen());
    EXPECT_FALSE (probe.outputOpen());
    EXPECT_EQ (midi.openInputPorts(), 0);
    EXPECT_EQ (midi.openOutputPorts(), 0);
    EXPECT_FALSE (panel->isThreadRunning());
    for (auto* control : probe.updateControls())
        EXPECT_TRUE (control->isEnabled());

    probe.inputDeviceBox().setSelectedId (2);
    panel->buttonClicked (&probe.executeButton());
    EXPECT_TRUE (probe.inputOpen());
    EXPECT_TRUE (probe.outputOpen());
    for (auto* control : probe.updateControls())
        EXPECT_FALSE (control->isEnabled());
    ASSERT_TRUE (dispatchUntil ([&] { return ! panel->isThreadRunning() && probe.exitButton().isEnabled(); }));
}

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
    const char* expectedBox;
};

class ChangedListTest : public PanelFixture, public ::testing::WithParamInterface<ChangedListCase> {};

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
    panel->buttonClicked (&probe.executeButton());

    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { errorBox (c.expectedBox) }));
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
                          [] (const auto& info) { return std::string (info.param.name); });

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
            if (! c.isEnabled())
                order.push_back (&c);
        }
        std::vector<juce::Component*> order;
    } disableOrder;
    for (auto* control : probe.updateControls())
        control->addComponentListener (&disableOrder);

    panel->buttonClicked (&probe.executeButton());

    EXPECT_EQ (disableOrder.order, probe.updateControls());
    EXPECT_EQ (midi.openInputPorts(), 1);
    EXPECT_EQ (midi.openOutputPorts(), 1);

    // Nobody answers: the identity request times out, and only "Exit" comes back.
    ASSERT_TRUE (dispatchUntil ([&] { return ! panel->isThreadRunning() && probe.exitButton().isEnabled(); }));
    for (auto* control : probe.updateControls())
        control->removeComponentListener (&disableOrder);

    const auto messages = sentMessages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].first, "Out B");
    EXPECT_EQ (messages[0].second, (std::vector<std::uint8_t> { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }));
    EXPECT_EQ (boxes.boxes(), (std::vector<RecordedBox> { errorBox ("Time out error(1)") }));
    EXPECT_EQ (poll.count(), 30000);
    EXPECT_TRUE (probe.exitButton().isEnabled());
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
    const char* output;
    bool answer;
    bool asked;
    bool started;
};

TEST_F (PanelFixture, placeholder_images_go_to_a_real_pedal_only_when_the_user_says_so)
{
    ASSERT_TRUE (ExpectedDigests::placeholders) << "the tests are meant to be built with the placeholder images";
    for (const auto& c : { PlaceholderCase { "Pedal Out", false, true, false }, PlaceholderCase { "Pedal Out", true, true, true },
                           PlaceholderCase { "Simulated Pedal", false, false, true } })
    {
        SCOPED_TRACE (juce::String (c.output) + (c.answer ? ", written anyway" : ", cancelled"));
        TestServices test;
        test.midi.addInputDevice ("Pedal In");
        test.midi.addOutputDevice (c.output, nullptr);
        test.boxes.setAnswer (c.answer);
        test.poll.onPoll = [] {};
        auto panel = std::make_unique<MainComponent> (test.services);
        MainComponentProbe probe (*panel);
        panel->buttonClicked (&probe.executeButton());

        const auto questions = test.boxes.questions();
        ASSERT_EQ (questions.size(), c.asked ? 1u : 0u);
        if (c.asked)
        {
            EXPECT_EQ (questions[0].title, "Placeholder images");
            EXPECT_TRUE (questions[0].message.contains ("not with firmware")) << questions[0].message;
            EXPECT_TRUE (questions[0].message.contains ("\"Pedal Out\"")) << questions[0].message;
        }
        EXPECT_EQ (panel->isThreadRunning() || probe.outputOpen(), c.started);
        // Cancelled: nothing opened, every control as it was, no box.
        EXPECT_EQ (probe.executeButton().isEnabled(), ! c.started);
        EXPECT_TRUE (test.boxes.boxes().empty());
        panel.reset();
    }
}

TEST_F (PanelFixture, destroying_the_panel_during_an_update_stops_the_thread_and_closes_both_ports_quickly)
{
    addDevices ({ "In" }, { "Out" });
    std::atomic<bool> waiting { false };
    poll.onPoll = [&] {
        waiting = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };
    auto panel = makePanel();
    MainComponentProbe probe (*panel);
    panel->buttonClicked (&probe.executeButton());
    ASSERT_TRUE (dispatchUntil ([&] { return waiting.load(); }));

    const auto started = std::chrono::steady_clock::now();
    panel.reset();
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_LT (took, std::chrono::milliseconds (500));
    EXPECT_EQ (midi.openInputPorts(), 0);
    EXPECT_EQ (midi.openOutputPorts(), 0);
    EXPECT_TRUE (boxes.boxes().empty());
    EXPECT_EQ (sentMessages().size(), 1u);
}
} // namespace
