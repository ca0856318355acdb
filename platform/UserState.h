#pragma once

#include <juce_core/juce_core.h>

// Where this user's state (logs) goes on this system.
namespace userstate
{
// The folder of the updater's logs; it may not exist yet.
juce::File logFolder();
} // namespace userstate
