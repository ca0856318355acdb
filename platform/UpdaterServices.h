#pragma once

class MidiPortLayer;
class MessageBoxes;
class PollSleeper;
class ResourceFiles;

// What the panel takes from outside: MIDI ports, message boxes, the poll sleep and the folder
// of firmware images. None of them is owned by the panel; each must outlive it.
struct UpdaterServices
{
    MidiPortLayer& midi;
    MessageBoxes& boxes;
    PollSleeper& poll;
    const ResourceFiles& resources;

    // The operating system's MIDI service, real alert windows, 1 ms sleeps and the images
    // shipped with the program.
    static UpdaterServices forApplication();
};
