/*
 * Turns a port failure into one clause: a phrase chosen by its kind, to which the device and the
 * system's reason are added only when they are not empty.
 */
#include "platform/PortFailure.h"

#include "platform/OutsideText.h"

juce::String describePortFailure (const PortFailure& failure)
{
    const auto device = outsidetext::escaped (failure.device);
    juce::String said;
    switch (failure.kind)
    {
        // Returns at once, so a device or reason set beside kind none is not shown.
        case PortFailure::Kind::none:         return {};
        case PortFailure::Kind::gone:         said = "the MIDI interface is gone"; break;
        case PortFailure::Kind::busy:         said = "another program uses the MIDI output"; break;
        case PortFailure::Kind::denied:       said = "you may not open " + (device.isEmpty() ? juce::String ("the MIDI device") : device); break;
        case PortFailure::Kind::notAnswering: said = "the MIDI interface's driver stopped answering"; break;
        case PortFailure::Kind::failed:       said = "the system refused the MIDI output"; break;
    }
    // The denied phrase has already named the device; adding it here would say it twice.
    if (failure.kind != PortFailure::Kind::denied && device.isNotEmpty())
        said << " (" << device << ")";
    // A system's words are outside text: they reach a terminal and a log line.
    if (failure.reason.isNotEmpty())
        said << " (the system says: \"" << outsidetext::escaped (failure.reason) << "\")";
    return said;
}
