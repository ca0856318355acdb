#pragma once

#include "panel/MainComponent.h"
#include "sim/InMemoryMidiPortLayer.h"
#include "sim/PedalOptions.h"
#include "sim/SimulatedPedalDevice.h"
#include "tests/support/MainComponentProbe.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// One whole update in the panel against the simulated pedal that tarq-update's --simulated
// options describe. The pedal answers on the sending thread and its clock moves 1 ms a poll, so
// every wait is counted and takes no real time. The boxes and the observer are the test's.
struct SimulatedPedalRun
{
    // Only kept: they may be members of a test type not yet built.
    SimulatedPedalRun (MessageBoxes& boxes, UpdateObserver& observer) : services { midi, boxes, poll, resources, observer } {}

    // Presses "Execute" and runs the message loop until the update thread has ended and
    // re-enabled "Exit".
    void runWith (const std::vector<std::string>& pedalOptions)
    {
        std::string error;
        auto options = pedalsim::parsePedalOptions (pedalOptions, error);
        ASSERT_TRUE (options) << error;
        device = std::make_unique<SimulatedPedalDevice> (midi, options->behaviour, SimulatedPedalDevice::Delivery::synchronous);
        poll.onPoll = [this] { device->advanceClock (1); };
        panel = std::make_unique<MainComponent> (services);
        probe = std::make_unique<MainComponentProbe> (*panel);
        panel->buttonClicked (&probe->executeButton());
        ASSERT_TRUE (dispatchUntil ([this] { return ! panel->isThreadRunning() && probe->exitButton().isEnabled(); }));
    }

    InMemoryMidiPortLayer midi;
    CountingPollSleeper poll;
    ApplicationResourceFiles resources;
    UpdaterServices services;
    std::unique_ptr<SimulatedPedalDevice> device;
    std::unique_ptr<MainComponent> panel;
    std::unique_ptr<MainComponentProbe> probe;
};
