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
        denied,      // the user may not open the device (its permissions, at open)
        notAnswering, // the driver stopped answering and was given up on; the port is of no further use
        failed,      // any other refusal; a later message may still leave
    };

    PortFailure() = default;
    PortFailure (Kind k, juce::String systemReason = {}, juce::String metOn = {})
        : kind (k), reason (std::move (systemReason)), device (std::move (metOn))
    {
    }

    Kind kind = Kind::none;
    juce::String reason; // UTF-8, one line; empty when the system gave none
    // What the failure was met on, when it is known: a device node ("/dev/snd/midiC1D0") or a
    // port as the list shows it ("input \"Pedal MIDI 1\""). Outside text, as the reason is.
    juce::String device;
    // Found by asking whether the device is still there while an answer was awaited: the
    // request had left, its answer can no longer come.
    bool whileWaiting = false;

    // Nothing more can leave through this port: sending again is pointless.
    bool endsThePort() const noexcept { return kind == Kind::gone || kind == Kind::notAnswering; }
};

// The failure in one clause, the same for the terminal, the log and the next step: what it
// means, what it was met on, then the system's own words ("the MIDI interface is gone (the
// system says: "No such device")"). Empty for kind none. Escaped for a terminal or a log line.
juce::String describePortFailure (const PortFailure& failure);
