#pragma once

class MidiPortLayer;
class MessageBoxes;
class PollSleeper;
class ResourceFiles;
class UpdateObserver;

// What the panel takes from outside: MIDI ports, message boxes, the poll sleep, the folder of
// firmware images and whoever follows the update. None of them is owned by the panel; each
// must outlive it. The programs wire the real ones in app/; tests wire their own.
struct UpdaterServices
{
    MidiPortLayer& midi;
    MessageBoxes& boxes;
    PollSleeper& poll;
    const ResourceFiles& resources;
    UpdateObserver& observer;
};
