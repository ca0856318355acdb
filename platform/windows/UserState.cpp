#include "platform/UserState.h"

juce::File userstate::logFolder()
{
    // %LOCALAPPDATA%: logs belong to this machine, not to a roaming profile. The shell's answer
    // first, then the environment's, then where a profile keeps it; never the roaming folder.
    auto base = juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
    if (base == juce::File())
    {
        const auto local = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});
        base = juce::File::isAbsolutePath (local)
                   ? juce::File (local)
                   : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("AppData").getChildFile ("Local");
    }
    return base.getChildFile ("tarq-updater").getChildFile ("logs");
}
