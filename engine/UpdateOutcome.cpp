/*
 * Holds the fixed facts of each way an update can end, and words the phases and waits for display.
 * The table is indexed directly by the outcome's number, so its rows must follow the enum; two
 * compile-time checks enforce this. outcomeRow is the way into the table, and outcomeText builds
 * on it to put an image's name into a box's text. phaseName and waitDescription stand apart from
 * the table and work from their argument alone.
 */
#include "engine/UpdateOutcome.h"
#include "engine/UpdateObserver.h"

namespace
{
using Icon = OutcomeRow::Icon;

// The texts of the boxes are the pedal maker's own and must not change by a letter.
constexpr OutcomeRow outcomeTable[] = {
    { UpdateOutcome::completed,          Icon::information, "",      "Firmware update completed!",      0,   "",
          "completed" },
    { UpdateOutcome::identityTimeOut,    Icon::warning,     "ERROR", "Time out error(1)",               1,   "no answer to the identity request",
          "failed: no answer to the identity request" },
    { UpdateOutcome::versionUpTimeOut,   Icon::warning,     "ERROR", "Time out error(2)",               2,   "no answer to the version-up request",
          "failed: no answer to the version-up request" },
    { UpdateOutcome::eraseTimeOut,       Icon::warning,     "ERROR", "Time out error(3)",               3,   "no answer to an erase request",
          "failed: no answer to an erase request" },
    { UpdateOutcome::packetTimeOut,      Icon::warning,     "ERROR", "Time out error(4)",               4,   "a code packet unanswered after seven sends",
          "failed: a code packet unanswered after seven sends" },
    { UpdateOutcome::processedTimeOut,   Icon::warning,     "ERROR", "Time out error(5)",               5,   "no answer to the processed notice",
          "failed: no answer to the processed notice" },
    { UpdateOutcome::transferError,      Icon::warning,     "ERROR", "Transfer error occurred.",        10,  "the pedal refused a request",
          "failed: the pedal refused a request" },
    { UpdateOutcome::illegalDevice,      Icon::warning,     "ERROR", "Illegal device connected.",       11,  "",
          "failed: the device is not a pedal this updater knows" },
    { UpdateOutcome::notInVersionUpMode, Icon::warning,     "ERROR", "Please set the Version-up mode.", 12,  "",
          "failed: the pedal is not in its version-up mode" },
    { UpdateOutcome::imageMissing,       Icon::warning,     "ERROR", "%s file doesn't exist.",          20,  "a firmware image is missing, unreadable, damaged or too large",
          "the images failed their check; no port was opened" },
    { UpdateOutcome::imageUnreadable,    Icon::warning,     "ERROR", "Failed to load %s file.",         20,  nullptr,
          "the images failed their check; no port was opened" },
    { UpdateOutcome::imageDamaged,       Icon::warning,     "ERROR", "Invalid %s file.",                20,  nullptr,
          "the images failed their check; no port was opened" },
    { UpdateOutcome::imageTooLarge,      Icon::warning,     "ERROR", "%s file is too large.",           20,  nullptr,
          "the images failed their check; no port was opened" },
    { UpdateOutcome::imagesNotLoaded,    Icon::warning,     "ERROR", "Failed to load binary file.",     20,  nullptr,
          "the images failed their check; no port was opened" },
    { UpdateOutcome::inputNotOpened,     Icon::warning,     "ERROR", "Can't open MIDI In device.",      21,  "",
          "the MIDI input could not be opened; nothing was sent" },
    { UpdateOutcome::outputNotOpened,    Icon::warning,     "ERROR", "Can't open MIDI Out device.",     21,  "",
          "the MIDI output could not be opened; nothing was sent" },
    // What stops a program is the system's to name: tarq-update's own ending says it.
    { UpdateOutcome::interrupted,        Icon::none,        "",      "",                                130, nullptr,
          "interrupted during the update; the update thread was stopped and the ports closed" },
};

// Runs at compile time and compares each row's outcome with its position. If the rows for outcomes
// 3 and 4 changed places, the loop would find 4 at index 3 and the build would stop.
constexpr bool tableInOrder()
{
    for (int i = 0; i < static_cast<int> (std::size (outcomeTable)); ++i)
        if (static_cast<int> (outcomeTable[i].outcome) != i)
            return false;
    return true;
}
static_assert (tableInOrder(), "one row per outcome, in the enum's order");
// The order check sees only the rows that exist: a table lacking its last row would still pass it.
// Comparing the sizes closes that gap.
static_assert (std::size (outcomeTable) == static_cast<size_t> (outcomeCount));
} // namespace

// The index is not checked at run time, so the value must be a real enumerator. The row has static
// storage, and the reference stays valid for the whole run.
const OutcomeRow& outcomeRow (UpdateOutcome outcome)
{
    return outcomeTable[static_cast<size_t> (outcome)];
}

// A plain text replacement, not a printf format, so a percent sign in imageWord does no harm.
// imageMissing with "BOOT" gives "BOOT file doesn't exist."; a row without the placeholder comes
// back unchanged and imageWord is ignored.
juce::String outcomeText (UpdateOutcome outcome, const juce::String& imageWord)
{
    const juce::String text (outcomeRow (outcome).text);
    return text.replace ("%s", imageWord);
}

const char* phaseName (UpdatePhase phase)
{
    switch (phase)
    {
        case UpdatePhase::identity:   return "identity";
        case UpdatePhase::versionUp:  return "version-up";
        case UpdatePhase::erase:      return "erasing";
        case UpdatePhase::codePacket: return "writing";
        case UpdatePhase::processed:  return "processed notice";
    }
    // A value outside the enum gets an empty text, not a null pointer, so callers can print the
    // result unchecked.
    return "";
}

juce::String waitDescription (const UpdateWait& wait)
{
    // Polls last 1 ms each, and the division rounds up so that the stated time is not shorter than
    // the wait: 1500 polls give 2499 / 1000 = 2 s, and 1000 give exactly 1 s.
    const auto seconds = [] (int polls) { return juce::String ((polls + 999) / 1000) + " s"; };
    const auto answers = wait.answers == 1 ? juce::String ("the answer") : "the " + juce::String (wait.answers) + " answers";
    const auto packet = "the packet at 0x"
                        + juce::String::toHexString (static_cast<juce::int64> (wait.address)).paddedLeft ('0', 6).toUpperCase();
    // The answers are waited for in turn, so the limit is the product: 2 answers of 1500 polls
    // each give "up to 3 s". Multiplying before rounding matters, as two waits rounded singly
    // would read 4 s.
    if (wait.kind == UpdateWait::Kind::answersOwed)
        // Status replies carry no request number: the answer may be to any of the sends.
        return "an answer came after send " + juce::String (wait.answeredSend) + " of " + packet + "; waiting up to "
               + seconds (wait.answers * wait.pollsEach) + " for " + answers + " the pedal may still send, so that a late "
               "one is not taken for the next packet's";
    // Here pollsEach is the length of one quiet, and a late answer can start another, up to the
    // number still owed. With 2 answers and 1500 polls the text reads "quiet for 2 s (at most 3
    // s)". With a single answer both figures would be equal, so the limit is left out.
    return answers + " still owed for " + packet + " did not come; waiting until the pedal has been quiet for "
           + seconds (wait.pollsEach)
           + (wait.answers > 1 ? " (at most " + seconds (wait.answers * wait.pollsEach) + ")" : juce::String())
           + " before the next packet, so that a late one is not taken for its answer";
}
