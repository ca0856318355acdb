#include "platform/UserState.h"

juce::File userstate::logFolder()
{
    // %LOCALAPPDATA%: logs belong to this machine, not to a roaming profile.
    const auto local = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});
    const auto base = juce::File::isAbsolutePath (local)
                          ? juce::File (local)
                          : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return base.getChildFile ("tarq-updater").getChildFile ("logs");
}
