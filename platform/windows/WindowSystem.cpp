#include "platform/WindowSystem.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// JUCE's Windows windows paint what has changed only when the display's vertical blank comes
// (DXGI's WaitForVBlank). A display that never gives one (Wine's on a virtual X display; any
// output DXGI cannot wait on) would leave the counter and the progress bar as they were first
// drawn for the whole update. This paints the pending changes of every window a frame at a
// time; where the vertical blank comes it finds little or nothing left to paint.
class PaintsWithoutVerticalBlank final : private juce::Timer
{
public:
    PaintsWithoutVerticalBlank() { startTimerHz (30); }
    ~PaintsWithoutVerticalBlank() override { stopTimer(); }

private:
    void timerCallback() override
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                peer->performAnyPendingRepaintsNow();
    }
};
} // namespace

// Windows always has a desktop to open a window on: there is no display to look for.
bool windowsystem::displayAvailable()
{
    return true;
}

// JUCE reads a Windows program's arguments from the process's own command line (wide
// characters), not from argv.
int windowsystem::runJuceApplication (int, char*[])
{
    // Started first so that the painter's timer has a message thread (this one) before the
    // application runs, and stopped after it; JUCE counts its initialisers.
    const juce::ScopedJuceInitialiser_GUI gui;
    const PaintsWithoutVerticalBlank painter;
    return juce::JUCEApplicationBase::main();
}
