// The application quit at the very moment the update thread asks for a box: before the box is
// asked for (the message loop already stopping), or just after (the box about to go up or
// already up). However the two meet, the thread must end within the panel's 2000 ms and the
// process exit with code 0: a thread JUCE has to kill takes the whole process down.
//
//   quit_during_box KIND ORDER DELAY_MS
//     KIND   error | illegal | refused | completion: which box the update ends with
//     ORDER  before | after: quit before asking the real boxes, or while they wait
//     DELAY  milliseconds between the quit and the box (before), or the box and the quit (after)

#include "app/UpdaterApplication.h"
#include "app/UpdaterWiring.h"
#include "log/UpdateLog.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "platform/MessageBoxes.h"
#include "sim/SimulatedPedalDevice.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

class QuittingBoxes final : public MessageBoxes
{
public:
    bool quitFirst = true;
    int delayMs = 0;
    std::thread quitter;

    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            boxes.show (icon, title, message);
            return;
        }
        std::cout << "box asked for: " << message << std::endl;
        if (quitFirst)
        {
            juce::JUCEApplicationBase::quit();
            std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
        }
        else
        {
            quitter = std::thread ([this] {
                std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
                juce::JUCEApplicationBase::quit();
            });
        }
        boxes.show (icon, title, message);
        std::cout << "box wait ended" << std::endl;
    }

    bool ask (const juce::String& title, const juce::String& message, const juce::String& first, const juce::String& second) override
    {
        return boxes.ask (title, message, first, second);
    }

private:
    AlertWindowMessageBoxes boxes;
};

class QuitDuringBoxApplication final : public JUCEHelloWorldApplication
{
public:
    void initialise (const juce::String& commandLine) override
    {
        const auto args = getCommandLineParameterArray();
        const auto kind = args[0];
        boxes.quitFirst = args[1] != "after";
        boxes.delayMs = args[2].getIntValue();

        pedalsim::PedalBehaviour pedal;
        if (kind == "error")
            pedal.versionUpMode = false;
        else if (kind == "illegal")
            pedal.modelCode = 0x10;
        else if (kind == "refused")
            pedal.faults = { pedalsim::FaultRule { pedalsim::RequestKind::codePacket, 1, 1,
                                                   pedalsim::FaultRule::Action::status, 0, 255 } };
        device = std::make_unique<SimulatedPedalDevice> (midi, pedal, SimulatedPedalDevice::Delivery::ownThread);

        JUCEHelloWorldApplication::initialise (commandLine);
        for (auto* child : getMainWindow()->getContentComponent()->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Execute")
                button->triggerClick();
    }

    void shutdown() override
    {
        const auto start = Clock::now();
        JUCEHelloWorldApplication::shutdown(); // the panel stops its thread here
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
        std::cout << "window closed in " << took << " ms" << std::endl;
        if (boxes.quitter.joinable())
            boxes.quitter.join();
        device.reset();
    }

protected:
    std::unique_ptr<HelloWorldWindow> createMainWindow() override
    {
        return std::make_unique<HelloWorldWindow> (wiring.services(), state);
    }

private:
    InMemoryMidiPortLayer midi;
    QuittingBoxes boxes;
    UpdateState state;
    UpdateLog log { "quit_during_box", UpdateLog::Destination::nowhere(), state };
    UpdaterWiring wiring { state, midi, boxes, log };
    std::unique_ptr<SimulatedPedalDevice> device;
};
} // namespace

START_JUCE_APPLICATION (QuitDuringBoxApplication)
