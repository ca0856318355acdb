/*
 * Builds the application's services on the first call and hands out references to them, the MIDI
 * layer and message boxes each wrapped in a decorator that takes the log.
 */
#include "platform/UpdaterServices.h"

#include "images/ResourceFiles.h"
#include "log/LoggingServices.h"
#include "log/UpdateLog.h"
#include "platform/JuceMidiPortLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/PollSleeper.h"

UpdaterServices UpdaterServices::forApplication()
{
    // Static because the returned struct holds only references: plain locals would be gone on
    // return.
    static JuceMidiPortLayer systemMidi;
    static AlertWindowMessageBoxes alertBoxes;
    // Declared before the decorators that write to it, so it is closed after them.
    static UpdateLog log ("tarq-updater", UpdateLog::Destination::stateFolder());
    static LoggingMidiPortLayer midi (systemMidi, log);
    static LoggingMessageBoxes boxes (alertBoxes, log);
    static MillisecondPollSleeper poll;
    static const ApplicationResourceFiles resources;
    // A static's initialiser runs once, so later calls do not note the folder again.
    static const bool folderNoted = (log.note ("images folder: " + ApplicationResourceFiles::resourcesFolder().getFullPathName()), true);
    juce::ignoreUnused (folderNoted);
    return { midi, boxes, poll, resources };
}
