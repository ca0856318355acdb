#include "platform/SystemWords.h"

std::string systemwords::logFolder() { return "%LOCALAPPDATA%\\tarq-updater\\logs\\"; }
std::string systemwords::midiService() { return "Windows MIDI (WinMM)"; }
std::string systemwords::noMidiService() { return "Windows lists no MIDI device (WinMM)"; }
std::string systemwords::midiServiceStarts() { return "the MIDI interface plugged in and its driver installed"; }
std::string systemwords::noDisplay() { return "no desktop to show a window on"; }

// What stops a program in a terminal.
std::string systemwords::stopRequests() { return "Ctrl-C, Ctrl-Break or closing the console"; }

// Windows lets a program hold off idle sleep only (SetThreadExecutionState, a power request):
// Sleep chosen by the person, the power button and a closed lid suspend all the same. A window
// that refuses the end of the session makes Windows ask the person first; a program without a
// visible window is ended at a logout or shutdown without being asked.
std::string systemwords::computerHeld (bool hasWindow)
{
    if (hasWindow)
        return "idle sleep is held off until the update ends, and a shutdown or logout asks first; Sleep, the power "
               "button and a closed lid are not held: keep the lid open and do not choose Sleep until the update ends";
    return "idle sleep is held off until the update ends; Sleep, the power button, a closed lid, a logout and a "
           "shutdown are not held: keep the lid open and do not choose Sleep, log out or shut down until the update "
           "ends";
}
std::string systemwords::computerNotHeld (const std::string& why, bool)
{
    return "idle sleep could not be held off (" + why
           + "): keep the lid open and do not let the computer sleep, shut down or log out until the update ends";
}
std::string systemwords::holdHelp (bool hasWindow)
{
    const std::string held = "From the first erase until the update ends, however it ends, idle sleep is held off "
                             "(powercfg /requests names the updater)";
    if (hasWindow)
        return held + ", and a shutdown or logout first asks whether to stop the update. Windows lets no program "
                      "hold off Sleep, the power button or a closed lid: keep the lid open and do not choose Sleep "
                      "until the update ends.";
    return held + ". Windows lets no program hold off Sleep, the power button or a closed lid, and a program "
                  "without a window cannot hold a logout or shutdown: keep the lid open and do not choose Sleep, "
                  "log out or shut down until the update ends. If the session ends all the same, the log says so.";
}
