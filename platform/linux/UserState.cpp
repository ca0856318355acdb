/*
 * Builds the path of the log folder without creating it.
 */
#include "platform/UserState.h"

juce::File userstate::logFolder()
{
    // Unset, this reads as an empty string, which is not absolute and so takes the fallback.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    // The base directory specification ignores a relative path.
    const auto base = juce::File::isAbsolutePath (xdg)
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state");
    return base.getChildFile ("tarq-updater");
}
