/*
 * Keeps one record of an update behind a mutex: the reporting calls write it, and the readers get
 * copies. An ended update stays readable until the next phaseStarted, which clears the record
 * before noting its own phase. Whether an update is under way or writing is worked out from that
 * record on each call.
 */
#include "engine/UpdateState.h"

// Takes no lock itself: phaseStarted already holds the mutex, and locking a std::mutex twice on
// one thread is undefined.
void UpdateState::beginIfEnded()
{
    if (! updateEnded)
        return;
    current = {};
    lastPacket.reset();
    endedWith.reset();
    updateEnded = false;
}

void UpdateState::phaseStarted (UpdatePhase phase, int region)
{
    const std::lock_guard<std::mutex> guard (lock);
    beginIfEnded();
    current.phase = phase;
    current.region = region;
    // Stays true through the phases after the erase, so writing() holds until an outcome ends the
    // update.
    current.eraseBegun = current.eraseBegun || phase == UpdatePhase::erase;
    // A baseline for this phase's share: 4096 here and 6144 written later means 2048 bytes since
    // it began.
    current.writtenAtPhaseStart = current.written;
    current.refusedStatus.reset();
}

void UpdateState::progressed (std::int32_t written, std::int32_t total)
{
    const std::lock_guard<std::mutex> guard (lock);
    current.written = written;
    current.total = total;
}

void UpdateState::packetSent (std::uint32_t address, int send)
{
    const std::lock_guard<std::mutex> guard (lock);
    lastPacket = PacketSend { address, send };
}

void UpdateState::outcomeReported (UpdateOutcome outcome, const juce::String&)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Once the update has begun, its first outcome ends it; a later one is the window closing
    // while that outcome's box waited.
    if (updateEnded)
        return;
    endedWith = outcome;
    // Before any phase this stays false, so a later outcome replaces this one; after a phase it
    // latches.
    updateEnded = current.phase.has_value();
}

void UpdateState::requestRefused (UpdatePhase, int status)
{
    const std::lock_guard<std::mutex> guard (lock);
    current.refusedStatus = status;
}

void UpdateState::identityRefused (int modelCode)
{
    const std::lock_guard<std::mutex> guard (lock);
    current.refusedModelCode = modelCode;
}

void UpdateState::outputFailed (const PortFailure& failure)
{
    const std::lock_guard<std::mutex> guard (lock);
    current.output = failure;
}

bool UpdateState::computerSleeping()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Tested and recorded under one lock, so no outcome can fall in between.
    if (! current.eraseBegun || updateEnded)
        return false;
    current.computerSlept = true;
    return true;
}

UpdateReach UpdateState::reach() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return current;
}

std::optional<UpdateOutcome> UpdateState::ending() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return endedWith;
}

bool UpdateState::underWay() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return current.phase.has_value() && ! updateEnded;
}

bool UpdateState::writing() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return current.eraseBegun && ! updateEnded;
}

std::optional<PacketSend> UpdateState::lastPacketSent() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return lastPacket;
}
