// The main window as the application builds it, on a real (virtual) display.

#include "app/UpdaterApplication.h"
#include "engine/UpdateFollowers.h"
#include "images/ResourceFiles.h"
#include "panel/MainComponent.h"
#include "panel/UpdaterLookAndFeel.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "sim/SimulatedPedalDevice.h"
#include "platform/MessageBoxes.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

namespace
{
juce::String screenshotPath;

struct WindowFixture : public ::testing::Test, public TestServices
{
    WindowFixture()
    {
        midi.addInputDevice ("Pedal In");
        midi.addOutputDevice ("Pedal Out", nullptr);
    }

    // The panel reports to a list, as the programs' does, which records the update in the state
    // the window reads.
    UpdateState state;
    UpdateFollowers following { state };
    UpdaterServices windowServices { midi, boxes, poll, resources, following };
};

TEST_F (WindowFixture, the_window_is_titled_with_the_product_and_holds_the_500_by_210_panel)
{
    HelloWorldWindow window (windowServices, state);

    EXPECT_EQ (window.getName(), "Tarq R3ux System v1.21 Updater");
    ASSERT_NE (window.getContentComponent(), nullptr);
    EXPECT_EQ (window.getContentComponent()->getWidth(), 500);
    EXPECT_EQ (window.getContentComponent()->getHeight(), 210);
    EXPECT_EQ (window.getTitleBarHeight(), 26);
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (boxes.boxes().empty()) << "the shipped images must load without a box";
}

TEST_F (WindowFixture, the_window_has_minimise_and_close_buttons_only_and_cannot_be_resized)
{
    HelloWorldWindow window (windowServices, state);

    EXPECT_NE (window.getMinimiseButton(), nullptr);
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);
    EXPECT_FALSE (window.isResizable());
    EXPECT_FALSE (window.isUsingNativeTitleBar());
}

TEST_F (WindowFixture, the_window_is_centred_on_the_screen)
{
    HelloWorldWindow window (windowServices, state);

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto centre = display->userArea.getCentre();
    EXPECT_NEAR (window.getBounds().getCentreX(), centre.x, 1);
    EXPECT_NEAR (window.getBounds().getCentreY(), centre.y, 1);
}

// The close button while the pedal is being written asks first; "Keep updating" (also the
// default) leaves the window and the update as they were. Closing at once is left to the
// end-to-end test: it ends the message loop these tests share.
TEST_F (WindowFixture, the_close_button_during_an_update_asks_and_keep_updating_keeps_it_running)
{
    // The update stays inside its first identity poll until the test lets it go on (or the
    // window, closing, asks it to exit); the polls after it count without waiting.
    std::atomic<bool> hold { true };
    std::atomic<MainComponent*> holding { nullptr };
    poll.onPoll = [&hold, &holding] {
        while (hold && ! holding.load()->threadShouldExit())
            juce::Thread::sleep (1);
    };
    HelloWorldWindow window (windowServices, state);
    auto* panel = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (panel, nullptr);
    holding = panel;
    EXPECT_FALSE (window.updateUnderWay());

    ASSERT_TRUE (panel->chooseDevices (0, "Pedal In", 0, "Pedal Out"));
    panel->execute();
    ASSERT_TRUE (dispatchUntil ([&] { return window.updateUnderWay(); }));

    boxes.setAnswer (false);
    window.closeButtonPressed();

    // The placeholder images' question came first, at "Execute".
    ASSERT_EQ (boxes.questions().size(), 2u);
    EXPECT_EQ (boxes.questions()[1].title, "Update in progress");
    EXPECT_TRUE (boxes.boxes().empty());
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "the application must not quit";
    EXPECT_TRUE (panel->isThreadRunning());
    EXPECT_TRUE (window.updateUnderWay());

    // Let it time out: the outcome ends the update, and the close button would quit at once.
    hold = false;
    ASSERT_TRUE (dispatchUntil ([&] { return ! window.updateUnderWay(); }));
    EXPECT_EQ (boxes.boxes().back(), errorBox ("Time out error(1)"));
}

// The system asking the program to end (a shutdown, a logout) while the pedal is being
// written asks the close button's question, after the system's call has returned (on Windows
// that return is the refusal); "Keep updating" lets the update run to completion.
TEST_F (WindowFixture, a_session_end_while_the_pedal_is_written_asks_and_keep_updating_completes_the_update)
{
    SimulatedPedalDevice device (midi, {}, SimulatedPedalDevice::Delivery::ownThread);
    std::atomic<bool> hold { true };
    std::atomic<HelloWorldWindow*> shown { nullptr };
    std::atomic<MainComponent*> holding { nullptr };
    // Each poll lasts a real millisecond, as the pedal answers on a thread of its own; once the
    // erasing has begun, the update stays in its next poll until the test lets it go.
    poll.onPoll = [&] {
        juce::Thread::sleep (1);
        while (hold && shown.load()->writingUnderWay() && ! holding.load()->threadShouldExit())
            juce::Thread::sleep (1);
    };
    HelloWorldWindow window (windowServices, state);
    auto* panel = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (panel, nullptr);
    holding = panel;
    shown = &window;

    ASSERT_TRUE (panel->chooseDevices (1, "Simulated Pedal", 1, "Simulated Pedal"));
    panel->execute();
    ASSERT_TRUE (dispatchUntil ([&] { return window.writingUnderWay(); }));
    const auto questionsBefore = boxes.questions().size();

    boxes.setAnswer (false); // "Keep updating"
    window.systemRequestedQuit();
    EXPECT_EQ (boxes.questions().size(), questionsBefore) << "not asked inside the system's call";
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "the session end is refused";
    ASSERT_TRUE (dispatchUntil ([&] { return boxes.questions().size() > questionsBefore; }));
    EXPECT_EQ (boxes.questions().back().title, "Update in progress");
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "the application must not quit";
    EXPECT_TRUE (window.writingUnderWay());

    hold = false;
    ASSERT_TRUE (dispatchUntil ([&] { return ! window.updateUnderWay(); }));
    EXPECT_EQ (boxes.boxes().back(), completionBox());
    EXPECT_TRUE (device.pedal().processedAnswered());
    EXPECT_FALSE (window.writingUnderWay());
}

// A thread waiting for a box must never outlive the request to exit: JUCE kills a thread that
// does not stop in time, and a killed thread takes the process with it. Here the message
// thread is busy elsewhere (not dispatching), as it is while the panel's destructor waits.
TEST (AlertWindowBoxes, a_thread_waiting_for_its_box_stops_waiting_when_asked_to_exit)
{
    struct Asker final : juce::Thread
    {
        Asker() : juce::Thread ("asker") {}
        void run() override
        {
            asked = true;
            boxes.show (juce::MessageBoxIconType::WarningIcon, "ERROR", "Transfer error occurred.");
            returned = true;
        }
        AlertWindowMessageBoxes boxes;
        std::atomic<bool> asked { false }, returned { false };
    } asker;

    asker.startThread();
    while (! asker.asked)
        juce::Thread::sleep (1);
    juce::Thread::sleep (50);
    EXPECT_FALSE (asker.returned) << "the box has not been shown, so it cannot have been dismissed";

    EXPECT_TRUE (asker.stopThread (2000));
    EXPECT_TRUE (asker.returned);

    // The box still goes up when the loop runs; take it down again.
    EXPECT_TRUE (dispatchUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE (dispatchUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
}

TEST_F (WindowFixture, a_snapshot_of_the_window_shows_dark_text_on_the_light_grey_panel)
{
    HelloWorldWindow window (windowServices, state);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    if (screenshotPath.isNotEmpty())
    {
        juce::File file (screenshotPath);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // The panel's own fill, and the label text of "Input Device:" drawn darker than it.
    const int titleBar = window.getTitleBarHeight();
    const auto panelPixel = image.getPixelAt (5, titleBar + 5);
    EXPECT_EQ (panelPixel.getARGB(), juce::Colours::lightgrey.getARGB());

    float darkest = 1.0f;
    for (int x = 10; x < 118; ++x)
        for (int y = titleBar + 15; y < titleBar + 39; ++y)
            darkest = std::min (darkest, image.getPixelAt (x, y).getBrightness());
    EXPECT_LT (darkest, 0.3f) << "label text must be dark on the light grey panel";
}

class WindowTestApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "WindowTests"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
    }

    void shutdown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

private:
    UpdaterLookAndFeel look;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]).startsWith ("--screenshot="))
            screenshotPath = juce::String (argv[i]).fromFirstOccurrenceOf ("=", false, false);

    // Started as an application, so that JUCE treats X errors of a bare Xvfb as it does for the
    // real program.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new WindowTestApplication(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
