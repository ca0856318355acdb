#pragma once

#include "sim/PedalOptions.h"
#include "sim/SimulatedPedalDevice.h"

#include <memory>
#include <ostream>

// The simulated pedal inside an updater's own process (tarq-updater-simulated, tarq-update
// --simulated), set up and reported on in the same way by both.
namespace pedalsim
{
// Plugs the pedal the options describe into the layer as "Simulated Pedal": over a byte link
// when they give its speed, else as whole messages; it answers on its own thread, by the real
// clock.
std::unique_ptr<SimulatedPedalDevice> plugInPedal (InMemoryMidiPortLayer& layer, const PedalOptions& options);

// At the end, a line each: what crossed the byte link (when there is one), then where the
// capture and the flash dump the options ask for went. False when one could not be written.
bool reportPedalEnd (SimulatedPedalDevice& device, const PedalOptions& options, std::ostream& report);
} // namespace pedalsim
