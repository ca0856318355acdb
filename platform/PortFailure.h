#pragma once

#include <juce_core/juce_core.h>

// Why a MIDI port could not be opened or a message could not leave, as the system said it.
// The kind decides what the update does next; the reason is the system's own words, for the
// log and the person reading the next step.
struct PortFailure
{
    enum class Kind
    {
        none,        // no failure known (or the sending thread was asked to exit)
        gone,        // the device has gone (unplugged): nothing more will leave through the port
        busy,        // another program holds the device (at open)
        notAnswering, // the driver stopped answering and was given up on; the port is of no further use
        failed,      // any other refusal; a later message may still leave
    };

    Kind kind = Kind::none;
    juce::String reason; // UTF-8, one line; empty when the system gave none

    // Nothing more can leave through this port: sending again is pointless.
    bool endsThePort() const noexcept { return kind == Kind::gone || kind == Kind::notAnswering; }
};
