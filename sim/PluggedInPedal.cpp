/*
 * Turns parsed pedal options into a running device and, at the end, into report lines. Both
 * functions use the same test, a link speed above zero, so byte counts are printed just when the
 * options asked for a link.
 */
#include "sim/PluggedInPedal.h"

namespace pedalsim
{
std::unique_ptr<SimulatedPedalDevice> plugInPedal (InMemoryMidiPortLayer& layer, const PedalOptions& options)
{
    const auto delivery = SimulatedPedalDevice::Delivery::ownThread;
    if (options.byteLinkBytesPerSecond > 0.0)
        return std::make_unique<SimulatedPedalDevice> (
            layer, options.behaviour, delivery,
            SimulatedPedalDevice::ByteLink { options.byteLinkBytesPerSecond, options.bridgeModel }, simulatedPedalName);
    return std::make_unique<SimulatedPedalDevice> (layer, options.behaviour, delivery, simulatedPedalName);
}

bool reportPedalEnd (SimulatedPedalDevice& device, const PedalOptions& options, std::ostream& report)
{
    if (options.byteLinkBytesPerSecond > 0.0)
    {
        // Each counter is loaded on its own, so while bytes are still moving the three figures
        // need not add up.
        const auto& link = device.linkCounters();
        report << "byte link: " << link.bytesSent.load() << " bytes sent, " << link.bytesDelivered.load() << " crossed, "
               << link.bytesDropped.load() << " lost before the link" << std::endl;
    }
    return writeRequestedResults (device.pedal(), options, report);
}
} // namespace pedalsim
