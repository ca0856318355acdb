#pragma once

#include <juce_core/juce_core.h>

// Every way a run of the updater can end, and every box it shows, in one table: the box as the
// user sees it, the exit code tarq-update gives for it (and what its --help says of it) and the
// ending the log writes. The window, tarq-update and the log read this table; none of them
// matches a box's text.
enum class UpdateOutcome
{
    completed,
    identityTimeOut,
    versionUpTimeOut,
    eraseTimeOut,
    packetTimeOut,
    processedTimeOut,
    transferError,
    illegalDevice,
    notInVersionUpMode,
    // The start-up check of each image, and "Execute" refused for want of one.
    imageMissing,
    imageUnreadable,
    imageDamaged,
    imageTooLarge,
    imagesNotLoaded,
    inputNotOpened,
    outputNotOpened,
    // The update thread was asked to exit (the window closed, Ctrl-C): no box.
    interrupted,
};

inline constexpr int outcomeCount = static_cast<int> (UpdateOutcome::interrupted) + 1;

// The phases of an update, as the update thread enters them.
enum class UpdatePhase
{
    identity,
    versionUp,
    erase,
    codePacket,
    processed,
};

struct OutcomeRow
{
    enum class Icon { none, warning, information };

    UpdateOutcome outcome;
    Icon icon;
    const char* title;
    const char* text;      // exactly as shown; in the image rows %s is the image's word ("Boot")
    int exitCode;          // tarq-update's
    // What tarq-update --help says of the code after the quoted box (a box with no image word);
    // nullptr when another row with the code says it.
    const char* exitHelp;
    const char* logEnding; // what the log's last line says happened
};

const OutcomeRow& outcomeRow (UpdateOutcome outcome);

// The box text; imageWord fills the image rows.
juce::String outcomeText (UpdateOutcome outcome, const juce::String& imageWord = {});

const char* phaseName (UpdatePhase phase);
