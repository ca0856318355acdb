/*
 * Turns the end of an update into sentences for a person: what happened, what the pedal was left
 * in and what to do. nextStep settles completion first, then an update that began no phase, then
 * one that ended inside a phase. For the last, requestOf names the request, pedalStateAfter judges
 * the flash, and wordsFor supplies the phrases that differ by reader. endingWords applies the same
 * port test as nextStep, so a log's last line and the advice name the same cause. The functions
 * keep no state of their own and work from the reach they are handed.
 */
#include "engine/NextStep.h"

#include "platform/OutsideText.h"
#include "protocol/DeviceFirmData.h"
#include "protocol/SysExMessages.h"

namespace
{
// Pads with zeros on the left but cuts nothing off, so digits is a minimum: 0x1a000 with 6 digits
// gives "0x01A000". The prefix is joined after the upper-casing and keeps its small x.
juce::String hex (std::uint32_t value, int digits)
{
    return "0x" + juce::String::toHexString (static_cast<juce::int64> (value)).paddedLeft ('0', digits).toUpperCase();
}

// Phases without a region carry -1, so the index is checked before flashMap is read; anything
// outside the map reads "?".
juce::String regionName (int region)
{
    return juce::isPositiveAndBelow (region, flashRegionCount) ? juce::String (flashMap[region].name).toUpperCase()
                                                               : juce::String ("?");
}

// Endings of the image check, which come before a port is opened. nextStep asks this only when no
// phase has begun.
bool isImageEnding (UpdateOutcome ending)
{
    return ending == UpdateOutcome::imageMissing || ending == UpdateOutcome::imageUnreadable
           || ending == UpdateOutcome::imageDamaged || ending == UpdateOutcome::imageTooLarge
           || ending == UpdateOutcome::imagesNotLoaded;
}

// One time-out for each phase. A port that failed in mid-update also ends in one of these, so
// nextStep and endingWords combine this test with the port's own failure before they blame the
// pedal.
bool isTimeOut (UpdateOutcome ending)
{
    return ending == UpdateOutcome::identityTimeOut || ending == UpdateOutcome::versionUpTimeOut
           || ending == UpdateOutcome::eraseTimeOut || ending == UpdateOutcome::packetTimeOut
           || ending == UpdateOutcome::processedTimeOut;
}

// Reads reach.phase without checking it, so the caller must know that a phase has begun; nextStep
// returns earlier when none has. The text is the start of a sentence that nextStep completes.
juce::String requestOf (const UpdateReach& reach)
{
    switch (*reach.phase)
    {
        case UpdatePhase::identity:   return "the identity request";
        case UpdatePhase::versionUp:  return "the version-up request";
        case UpdatePhase::erase:      return "the erase request of region " + regionName (reach.region);
        case UpdatePhase::processed:  return "the processed notice";
        // written counts the bytes of the whole update, so the count at the start of the phase is
        // taken off to get the offset in this region: 5000 written, 4096 of them before the phase,
        // gives the region's address plus 904. The clamp at 0 keeps a negative difference from
        // wrapping to a huge unsigned offset.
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
    // Reached only by a value that is no enumerator; the switch has no default, so a compiler can
    // warn when a phase is added without its words.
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

// The phrases are string literals, so the returned struct can be copied and kept freely. They are
// fragments set in the middle of longer sentences: they start in lower case and end without a full
// stop, and a changed one must still fit each place nextStep uses it.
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
        // Leaves the switch for the return below, which also serves as the answer for a value
        // outside the enum. With the window gone, its phrases cannot mention "Exit" or "Rescan
        // Device".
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

// A device the user may not open: what lets a desktop's user at it.
juce::String deniedNext (const Words& words)
{
    // The phrase for a fresh start is used here, not the one for trying the ports again, because a
    // new login ends the session the program ran in. The conversion to juce::String is needed: two
    // plain character pointers cannot be added.
    return "log in at the computer's own seat (a login from elsewhere may not use its sound devices), or have "
           "your user added to the 'audio' group and log in again; then "
           + juce::String (words.restart);
}
} // namespace

// The start of the erasing is the dividing line: before it the old firmware is whole, whatever
// phase was reached. After it, only the processed phase proves that every region was written,
// since run reaches that phase only when runFlashProcess returned 0. A completed update is not
// told apart here; nextStep has returned before it asks.
PedalState pedalStateAfter (const UpdateReach& reach)
{
    if (! reach.eraseBegun)
        return PedalState::untouched;
    return reach.phase == UpdatePhase::processed ? PedalState::writtenUnconfirmed : PedalState::partlyWritten;
}

// Fills happened, pedal and next separately, so that each can be shown on its own. The order of
// the tests matters: later branches rely on the earlier returns having ruled out completion and a
// missing phase.
NextStep nextStep (UpdateOutcome ending, const UpdateReach& reach, NextStepReader reader)
{
    const auto words = wordsFor (reader);
    const juce::String again (words.again);
    NextStep step;
    // Set before the early returns, so an exit request that came before the identity phase is
    // still marked as a stop and not as a failure.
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
        // Only the output's failure is described in detail. When the input did not open, or the
        // output gave no kind of failure, happened stays empty and the general advice on ports
        // below applies.
        const auto& output = reach.output;
        if (ending == UpdateOutcome::outputNotOpened && output.kind != PortFailure::Kind::none)
            step.happened = "the MIDI output could not be opened: " + describePortFailure (output);
        // The kinds with a cure of their own come first; the branch for either port, further down,
        // takes what is left. An interruption matches none of them, and next stays empty.
        if (ending == UpdateOutcome::outputNotOpened && output.kind == PortFailure::Kind::busy)
            step.next = "close the program that uses it, and " + juce::String (words.tryOpen);
        else if (ending == UpdateOutcome::outputNotOpened && output.kind == PortFailure::Kind::denied)
            step.next = deniedNext (words);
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
        // Everything below may read reach.phase, because this return has taken the case where it
        // is empty.
        return step;
    }

    // What happened.
    auto request = requestOf (reach);
    // A request that could not leave, or whose answer could not come, because the interface
    // went: the box is the time-out's, but the cause is the port, not the pedal.
    const bool portEnded = reach.output.endsThePort() && isTimeOut (ending);
    // Must come before the other endings: a packet time-out caused by a lost port would otherwise
    // be told as seven sends without an answer, though the packet may never have left.
    if (portEnded)
        request << (reach.output.whileWaiting ? ", whose answer can no longer come: " : ", which could not leave: ")
                << describePortFailure (reach.output);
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
    // Joins the request, its cause and the progress into one line. With 4096 of 65536 bytes
    // acknowledged it ends in "; 4096 of 65536 bytes written"; before any erase it ends in ";
    // nothing written yet".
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
        // Covers a time-out, a refusal and an interruption alike, as long as the processed phase
        // had begun.
        case PedalState::writtenUnconfirmed:
            step.pedal = "every region was written, but the pedal did not confirm the end of the update";
            break;
    }

    // What to do.
    const bool erased = state != PedalState::untouched;
    // Empty for an untouched pedal, so the sentences below can include it without a test of their
    // own. The trailing comma and space belong to the piece.
    const juce::String keepOn = erased ? "leave the pedal switched on, " : "";
    const juce::String fromStart = erased ? " (it erases and writes every region from the start)" : "";
    const juce::String versionUpIfLeft = "put the pedal in version-up mode if it has left it, and ";
    // Tested before the time-outs at the end of the chain, whose advice on the cable would miss
    // the cause. For a lost interface, an erased pedal and the terminal the pieces join to: "plug
    // the MIDI interface in again, leave the pedal switched on, put the pedal in version-up mode
    // if it has left it, and run tarq-update again (it erases and writes every region from the
    // start)".
    if (portEnded)
        step.next = (reach.output.kind == PortFailure::Kind::gone ? juce::String ("plug the MIDI interface in again, ")
                                                                 : juce::String ("unplug the interface, plug it in again, "))
                    + keepOn + versionUpIfLeft + words.restart + fromStart;
    else if (ending == UpdateOutcome::illegalDevice)
    {
        // Each ending has to follow directly on words.findPorts. The closed window's reader is
        // told to start the updater before choosing ports, so that part goes in front, in the
        // expression below, and not here.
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
    // The hold could not keep the computer up: the sleep may be what cut the update short, and
    // the next try needs the computer kept awake by hand.
    if (reach.computerSlept)
    {
        // Added to whichever ending was described above, since the sleep is a second fact beside
        // it and does not replace the cause.
        step.happened << "; the computer went to sleep while the pedal was being written";
        if (step.next.isNotEmpty())
            step.next << "; keep the lid open and do not put the computer to sleep until the update ends";
    }
    return step;
}

// The port test matches portEnded in nextStep and must change together with it. For an erase
// time-out whose port failed during the wait, the log says that an answer could no longer come,
// followed by the port's failure, instead of the table's "failed: no answer to an erase request".
juce::String endingWords (UpdateOutcome ending, const UpdateReach& reach)
{
    if (reach.phase && isTimeOut (ending) && reach.output.endsThePort())
        return (reach.output.whileWaiting ? "failed: an answer could no longer come: " : "failed: a request could not leave: ")
               + describePortFailure (reach.output);
    return outcomeRow (ending).logEnding;
}

// Needs no UpdateReach, because this failure comes before any port is opened and the pedal's state
// is therefore known.
NextStep serviceNextStep (const PortFailure& failure, NextStepReader reader)
{
    NextStep step;
    step.happened = "the MIDI service could not be opened: " + describePortFailure (failure);
    step.pedal = "nothing was sent to it; it keeps the firmware it has";
    // Only a denied service has advice here; for the other kinds next stays empty, and the caller
    // has to supply it.
    if (failure.kind == PortFailure::Kind::denied)
        step.next = deniedNext (wordsFor (reader));
    return step;
}
