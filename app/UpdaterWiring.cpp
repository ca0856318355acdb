/*
 * Wraps the program's ports and boxes in logging layers, builds the list of update followers, and
 * hands the panel all its services from members kept here, so the wiring has to last as long as
 * the panel.
 */
#include "app/UpdaterWiring.h"

#include "log/UpdateLog.h"

UpdaterWiring::UpdaterWiring (UpdateState& state, MidiPortLayer& m, MessageBoxes& b, UpdateLog& log,
                              std::initializer_list<UpdateFollower*> alsoFollowing, SystemHoldFollower::Tell tellHold)
    : UpdaterWiring (state, m, b, log, alsoFollowing, SystemHoldFollower::Voice { std::move (tellHold), {}, true, 0 })
{
}

UpdaterWiring::UpdaterWiring (UpdateState& state, MidiPortLayer& m, MessageBoxes& b, UpdateLog& log,
                              std::initializer_list<UpdateFollower*> alsoFollowing, SystemHoldFollower::Voice holdVoice)
    : midi (m, log),
      boxes (b, log),
      hold (makeSystemHold (SystemHoldFollower::words()), state, log, std::move (holdVoice)),
      following (state)
{
    following.add (log);
    // A null entry is skipped, so a caller may name a follower it does not have.
    for (auto* follower : alsoFollowing)
        if (follower != nullptr)
            following.add (*follower);
    // hold is declared before following, so it is destroyed after the list that was given it.
    following.add (hold);
    log.note ("images folder: " + ApplicationResourceFiles::resourcesFolder().getFullPathName());
    log.note (UpdateLog::imageSetLine());
}

UpdaterServices UpdaterWiring::services()
{
    return { midi, boxes, poll, resources, following };
}
