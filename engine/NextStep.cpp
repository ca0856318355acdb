#include "engine/NextStep.h"

#include "platform/OutsideText.h"
#include "protocol/DeviceFirmData.h"
#include "protocol/SysExMessages.h"

namespace
{
juce::String hex (std::uint32_t value, int digits)
{
    return "0x" + juce::String::toHexString (static_cast<juce::int64> (value)).paddedLeft ('0', digits).toUpperCase();
}

juce::String regionName (int region)
{
    return juce::isPositiveAndBelow (region, flashRegionCount) ? juce::String (flashMap[region].name).toUpperCase()
                                                               : juce::String ("?");
}

bool isImageEnding (UpdateOutcome ending)
{
    return ending == UpdateOutcome::imageMissing || ending == UpdateOutcome::imageUnreadable
           || ending == UpdateOutcome::imageDamaged || ending == UpdateOutcome::imageTooLarge
           || ending == UpdateOutcome::imagesNotLoaded;
}

bool isTimeOut (UpdateOutcome ending)
{
    return ending == UpdateOutcome::identityTimeOut || ending == UpdateOutcome::versionUpTimeOut
           || ending == UpdateOutcome::eraseTimeOut || ending == UpdateOutcome::packetTimeOut
           || ending == UpdateOutcome::processedTimeOut;
}

juce::String requestOf (const UpdateReach& reach)
{
    switch (*reach.phase)
    {
        case UpdatePhase::identity:   return "the identity request";
        case UpdatePhase::versionUp:  return "the version-up request";
        case UpdatePhase::erase:      return "the erase request of region " + regionName (reach.region);
        case UpdatePhase::processed:  return "the processed notice";
        case UpdatePhase::codePacket:
        {
            // The packet after the last one acknowledged in its region.
            const auto address = juce::isPositiveAndBelow (reach.region, flashRegionCount)
                                     ? flashMap[reach.region].address
                                           + static_cast<std::uint32_t> (std::max (0, reach.written - reach.writtenAtPhaseStart))
                                     : 0u;
            return "the code packet of region " + regionName (reach.region) + " at flash address " + hex (address, 6);
        }
    }
    return {};
}

// How each reader starts the update again.
struct Words
{
    const char* again;       // ends a sentence
    const char* findPorts;   // the pedal's ports
    const char* restart;     // a new start of the program, after its MIDI interface was plugged in again
    const char* tryOpen;     // the same ports once more, after a refusal to open
};

constexpr Words wordsFor (NextStepReader reader)
{
    switch (reader)
    {
        case NextStepReader::terminal:
            return { "run tarq-update again", "find the pedal's ports with 'tarq-update --list --probe'",
                     "run tarq-update again", "run tarq-update again" };
        case NextStepReader::window:
            return { "press \"Exit\", start the updater again and press \"Execute\"",
                     "choose the pedal's ports in \"Input Device\" and \"Output Device\"",
                     "restart the updater (\"Exit\", then start it again) and press \"Execute\"",
                     "press \"Rescan Device\", choose the pedal's ports and press \"Execute\" again" };
        case NextStepReader::windowClosed:
            break;
    }
    return { "start the updater again and press \"Execute\"",
             "choose the pedal's ports in \"Input Device\" and \"Output Device\"",
             "start the updater again and press \"Execute\"",
             "start the updater again, choose the pedal's ports and press \"Execute\"" };
}

// "0x65 or 0x62": the model codes of the pedals this update is for.
juce::String acceptedModelCodes()
{
    juce::StringArray codes;
    for (const auto code : tarqDeviceId)
        codes.add (hex (code, 2));
    return codes.joinIntoString (" or ");
}

// What the system said of the MIDI output, in a clause: the meaning, then its own words.
juce::String outputSaid (const PortFailure& failure)
{
    juce::String said;
    switch (failure.kind)
    {
        case PortFailure::Kind::none:         return {};
        case PortFailure::Kind::gone:         said = "the MIDI interface is gone"; break;
        case PortFailure::Kind::busy:         said = "another program uses the MIDI output"; break;
        case PortFailure::Kind::notAnswering: said = "the MIDI interface's driver stopped answering"; break;
        case PortFailure::Kind::failed:       said = "the system refused the MIDI output"; break;
    }
    // A system's words are outside text: they reach a terminal and a log line.
    if (failure.reason.isNotEmpty())
        said << " (the system says: \"" << outsidetext::escaped (failure.reason) << "\")";
    return said;
}
} // namespace

PedalState pedalStateAfter (const UpdateReach& reach)
{
    if (! reach.eraseBegun)
        return PedalState::untouched;
    return reach.phase == UpdatePhase::processed ? PedalState::writtenUnconfirmed : PedalState::partlyWritten;
}

NextStep nextStep (UpdateOutcome ending, const UpdateReach& reach, NextStepReader reader)
{
    const auto words = wordsFor (reader);
    const juce::String again (words.again);
    NextStep step;
    step.stopped = ending == UpdateOutcome::interrupted;

    if (ending == UpdateOutcome::completed)
    {
        step.pedal = "the update is complete";
        return step;
    }

    if (! reach.phase)
    {
        // The images were refused or a port did not open: nothing reached the pedal.
        step.pedal = "nothing was sent to it; it keeps the firmware it has";
        const auto& output = reach.output;
        if (ending == UpdateOutcome::outputNotOpened && output.kind != PortFailure::Kind::none)
            step.happened = "the MIDI output could not be opened: " + outputSaid (output);
        if (ending == UpdateOutcome::outputNotOpened && output.kind == PortFailure::Kind::busy)
            step.next = "close the program that uses it, and " + juce::String (words.tryOpen);
        else if (ending == UpdateOutcome::outputNotOpened && output.kind == PortFailure::Kind::gone)
            step.next = "plug the MIDI interface in again, and " + juce::String (words.tryOpen);
        else if (ending == UpdateOutcome::inputNotOpened || ending == UpdateOutcome::outputNotOpened)
            step.next = reader == NextStepReader::terminal
                            ? "close any other program that uses the port, check the pedal's ports with "
                              "'tarq-update --list --probe', and run tarq-update again"
                        : reader == NextStepReader::window
                            ? "close any other program that uses the port, press \"Rescan Device\", choose the "
                              "pedal's ports and press \"Execute\" again"
                            : "close any other program that uses the port, start the updater again, choose the "
                              "pedal's ports and press \"Execute\"";
        else if (isImageEnding (ending))
            step.next = "the images of this installation are missing or damaged: reinstall tarq-updater";
        return step;
    }

    // What happened.
    auto request = requestOf (reach);
    // A request that could not leave because the interface went: the box is the phase's
    // time-out box, as for a request with no answer, but the cause is the port, not the pedal.
    const bool portEnded = reach.output.endsThePort() && isTimeOut (ending);
    if (portEnded)
        request << ", which could not leave: " << outputSaid (reach.output);
    else if (ending == UpdateOutcome::packetTimeOut)
        request << ", sent seven times without an answer";
    else if (ending == UpdateOutcome::illegalDevice && reach.refusedModelCode)
        request << ", answered with model code " << hex (static_cast<std::uint32_t> (*reach.refusedModelCode), 2)
                << ": not a pedal this update is for";
    else if (ending == UpdateOutcome::notInVersionUpMode)
        request << ", answered with status " << sysex::statusNotInVersionUpMode << ": not in version-up mode";
    else if (ending == UpdateOutcome::transferError)
        request << ", refused by the pedal"
                << (reach.refusedStatus ? " with status " + juce::String (*reach.refusedStatus) : juce::String());
    // Erased with nothing written is said once, by the pedal's line: "nothing written yet" here
    // above "erased but not fully written" there would read as two states.
    const auto state = pedalStateAfter (reach);
    const bool erasedOnly = state == PedalState::partlyWritten && reach.written <= 0;
    step.happened = request
                    + (reach.written > 0 ? "; " + juce::String (reach.written) + " of " + juce::String (reach.total) + " bytes written"
                       : erasedOnly      ? juce::String()
                                         : juce::String ("; nothing written yet"));

    // The pedal.
    switch (state)
    {
        case PedalState::untouched:
            // A device refused at the identity check heard nothing else: it may be another pedal.
            step.pedal = ending == UpdateOutcome::illegalDevice
                             ? "nothing but the identity request was sent to it; it keeps the firmware it has"
                             : "nothing was erased yet; it keeps the firmware it has";
            break;
        case PedalState::partlyWritten:
            step.pedal = erasedOnly ? "erased, and nothing written yet; it will not work normally until an update completes"
                                    : "erased but not fully written; it will not work normally until an update completes";
            break;
        case PedalState::writtenUnconfirmed:
            step.pedal = "every region was written, but the pedal did not confirm the end of the update";
            break;
    }

    // What to do.
    const bool erased = state != PedalState::untouched;
    const juce::String keepOn = erased ? "leave the pedal switched on, " : "";
    const juce::String fromStart = erased ? " (it erases and writes every region from the start)" : "";
    const juce::String versionUpIfLeft = "put the pedal in version-up mode if it has left it, and ";
    if (portEnded)
        step.next = (reach.output.kind == PortFailure::Kind::gone ? juce::String ("plug the MIDI interface in again, ")
                                                                 : juce::String ("unplug the interface, plug it in again, "))
                    + keepOn + versionUpIfLeft + words.restart + fromStart;
    else if (ending == UpdateOutcome::illegalDevice)
    {
        const juce::String after = reader == NextStepReader::terminal ? " and run tarq-update again"
                                   : reader == NextStepReader::window ? " after starting the updater again, and press \"Execute\""
                                                                      : " and press \"Execute\"";
        step.next = "the device on these ports is not a pedal this update is for (it is for the pedals with model code "
                    + acceptedModelCodes() + "); "
                    + (reader == NextStepReader::windowClosed ? "start the updater again, " : "")
                    + juce::String (words.findPorts) + after;
    }
    else if (ending == UpdateOutcome::notInVersionUpMode)
        step.next = "put the pedal in version-up mode and " + again;
    else if (ending == UpdateOutcome::interrupted)
        // The user stopped it: nothing is wrong with the link.
        step.next = erased ? keepOn + versionUpIfLeft + again + fromStart
                           : "nothing needs recovering; " + again + " when you want to update the pedal";
    else if (ending == UpdateOutcome::transferError)
        step.next = (erased ? keepOn + versionUpIfLeft : juce::String ("switch the pedal off and on, put it in version-up mode, and "))
                    + again + fromStart + "; if the pedal refuses again, keep the log for the pedal's service";
    else // the time-outs
        step.next = juce::String ("check the MIDI cable and the ports chosen")
                    + (reader == NextStepReader::terminal ? " ('tarq-update --list --probe')" : "") + ", " + keepOn
                    + versionUpIfLeft + again + fromStart;
    return step;
}

void UpdateTracker::phaseStarted (UpdatePhase phase, int region)
{
    const std::lock_guard<std::mutex> guard (lock);
    current.phase = phase;
    current.region = region;
    current.eraseBegun = current.eraseBegun || phase == UpdatePhase::erase;
    current.writtenAtPhaseStart = current.written;
    current.refusedStatus.reset();
}

void UpdateTracker::progressed (std::int32_t written, std::int32_t total)
{
    const std::lock_guard<std::mutex> guard (lock);
    current.written = written;
    current.total = total;
}

void UpdateTracker::outcomeReported (UpdateOutcome outcome, const juce::String&)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Before the update a refusal may be followed by another try ("Execute" again); once it
    // has begun, its first outcome ends it (a later one is the window closing).
    if (! current.phase)
        first = outcome;
    else if (! updateEnded)
    {
        first = outcome;
        updateEnded = true;
    }
}

void UpdateTracker::requestRefused (UpdatePhase, int status)
{
    const std::lock_guard<std::mutex> guard (lock);
    current.refusedStatus = status;
}

void UpdateTracker::identityRefused (int modelCode)
{
    const std::lock_guard<std::mutex> guard (lock);
    current.refusedModelCode = modelCode;
}

UpdateReach UpdateTracker::reach() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return current;
}

void UpdateTracker::outputFailed (const PortFailure& failure)
{
    const std::lock_guard<std::mutex> guard (lock);
    current.output = failure;
}

std::optional<UpdateOutcome> UpdateTracker::ending() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return first;
}
