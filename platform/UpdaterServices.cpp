#include "platform/UpdaterServices.h"

#include "images/ResourceFiles.h"
#include "platform/JuceMidiPortLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/PollSleeper.h"

UpdaterServices UpdaterServices::forApplication()
{
    static JuceMidiPortLayer midi;
    static AlertWindowMessageBoxes boxes;
    static MillisecondPollSleeper poll;
    static const ApplicationResourceFiles resources;
    return { midi, boxes, poll, resources };
}
