#pragma once

#include "engine/ReplyQueue.h"
#include "engine/UpdateObserver.h"
#include "protocol/RomProcess.h"
#include "panel/ProgressBarLookAndFeel.h"
#include "platform/MidiPortLayer.h"
#include "engine/UpdaterServices.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The update panel. It is at once the window's content, the MIDI input callback that hears
// the pedal's replies and the thread ("SysExThread") that runs the update. Its members are
// defined in panel/MainComponent.cpp (construction, controls, handlers) and in
// engine/MainComponent.<part>.cpp: the reply listener, the request builders, the request step,
// the update sequence, the flash transfer and the loading of the images.
//
// Threads: the message thread builds, destroys and runs the handlers; the MIDI input thread
// runs handleIncomingMidiMessage; SysExThread runs run() and everything it calls.
class MainComponent final : public juce::Component,
                            public juce::Thread,
                            public juce::ComboBox::Listener,
                            public juce::Button::Listener,
                            public juce::MidiInputCallback
{
public:
    explicit MainComponent (UpdaterServices services);
    ~MainComponent() override;

    // A host without a window (tarq-update) chooses the ports as a user chooses in the lists:
    // by position. False, choosing nothing, unless those positions hold those names now.
    bool chooseDevices (int inputIndex, const juce::String& inputName, int outputIndex, const juce::String& outputName);
    // What "Execute" does: opens the chosen ports and starts the update.
    void execute();
    // The images' total, as the byte counter shows it after the slash from the start.
    std::int32_t imagesTotal() const noexcept { return totalBytes; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void updateMIDIDeviceList();

    void run() override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    // Request builders: each leaves a body in sendBuffer.
    void createRomEraseMessage (unsigned int address, unsigned int size);
    int createCodePacketMessage (unsigned int address, int length, const unsigned char* data);

    // The flash process.
    void createRomProcessList();
    int romProcedure();
    int update_RomErase (unsigned int address, unsigned int size);
    int update_RomWrite (unsigned int address, unsigned int size, const unsigned char* data, unsigned int dataSize);

private:
    friend class MainComponentProbe; // tests read the members by their own names

    // Start-up: finds, checks and loads the five images (and refuses any too big for its region).
    void loadImages();

    // The image block and readiness flag of the region at this position in flashMap, paired by
    // the image's name, so the pairing follows flashMap whatever its order.
    struct RegionImage
    {
        juce::MemoryBlock& block;
        bool& ready;
    };
    RegionImage imageOf (int region);

    // One request and the wait for its status. Returns the outcome below; lastResult is not
    // touched beyond its arming with -1.
    // notSent: the message could not leave, but a later one may; portGone: nothing more can.
    enum class ExchangeOutcome { status, timeOut, notSent, portGone, exitRequested };
    enum class Send { first, repeat };
    // left: called once the message has left, before the wait for its answer.
    ExchangeOutcome exchange (const std::uint8_t* body, int length, int pollLimit, Send send,
                              const std::function<void()>& left = {});
    // Takes the oldest queued answer into replyStatus.
    bool takeReply();
    // status, timeOut, portGone (the interface went meanwhile: portLost says how) or exitRequested.
    ExchangeOutcome waitForReply (int pollLimit);
    bool portsGone();
    // Waits for count answers in turn, each for up to quietPolls; returns how many did not come.
    int awaitAnswers (int count, int quietPolls);
    // After a code packet that needed several sends, before anything else is sent.
    void awaitAnswersStillOwed (int owed, std::uint32_t address, int answeredSend);

    // The step every request but a code packet takes: exchange, the time-out box, the status
    // turned into lastResult with the box for a refusal, each as the phase names them.
    // Returns lastResult, or refused (no box) on exit.
    std::int32_t request (const std::uint8_t* body, int length, int pollLimit, UpdatePhase phase);
    std::int32_t acceptStatus (UpdatePhase phase);
    void reportTimeOut (UpdatePhase phase);
    // Tells the observer, then shows the outcome's box; on the update thread, nothing once it
    // has been asked to exit.
    void report (UpdateOutcome outcome, const juce::String& imageWord = {});

    // The phases of run().
    bool identify();
    std::int32_t requestVersionUp();
    int runFlashProcess();
    std::int32_t notifyProcessed();
    std::uint8_t modelCode() const;

    void closeInput();

    // The update thread never takes the message-manager lock: it posts what the panel must
    // show, and the message thread applies it while the panel still exists.
    void enableExitButton();
    void updateByteCounter();
    void showByteCount (std::int32_t written, std::int32_t total);

    UpdaterServices services;

    // The members below are the state the update sequence, the reply listener and the flash
    // transfer share, under the names they have always had; replyQueue, replySource,
    // awaitingIdentity, refusedModelCode, panelForPosts, progressLook and the poll limits were
    // added to keep answers in order and the update thread off the message-manager lock.

    // The controls, owned as children (deleted with deleteAllChildren).
    juce::ComboBox* inputDeviceBox = nullptr;
    juce::ComboBox* outputDeviceBox = nullptr;
    juce::TextButton* executeButton = nullptr;
    juce::TextButton* exitButton = nullptr;
    juce::TextButton* rescanButton = nullptr;
    juce::ProgressBar* progressBar = nullptr;
    juce::Label* progressLabel = nullptr;
    ProgressBarLookAndFeel progressLook;
    juce::StringArray inputDeviceNames;
    juce::StringArray outputDeviceNames;
    // Made on the message thread; the update thread's posts carry copies of it.
    juce::Component::SafePointer<MainComponent> panelForPosts;

    // The ports, opened by "Execute".
    std::unique_ptr<MidiInPort> midiInput;
    std::unique_ptr<MidiOutPort> midiOutput;
    juce::String midiInputName; // as listed when it was opened
    PortFailure portLost;       // update thread: how the last wait found a port gone
    // The source the listener accepts messages from. The MIDI service may still deliver while
    // "Execute" or the destructor replaces midiInput (its stop() does not wait for a callback
    // in progress), so the listener reads this word and never the port itself.
    std::atomic<const juce::MidiInput*> replySource { nullptr };

    // What the listener hands the update thread.
    ReplyQueue replyQueue; // every answer, in the order it arrived
    // The answer the update thread took for the request it waits on.
    std::atomic<std::int32_t> replyStatus { 0 };
    std::atomic<std::int32_t> deviceId { 0 };
    // The model code of the last identity reply refused, for whoever says what answered.
    std::atomic<std::int32_t> refusedModelCode { -1 };
    // True while the identity request waits: only an identity reply answers it, and only a
    // status reply answers any other request.
    std::atomic<bool> awaitingIdentity { false };

    // The update thread's own.
    std::int32_t lastResult = 0;
    std::unique_ptr<std::uint8_t[]> sendBuffer;
    juce::Array<_RomProcess> romProcessList;
    std::int32_t packetSize = 0;
    std::uint32_t chunkLength = 0;
    std::uint32_t regionOffset = 0;
    std::int32_t totalBytes = 0;
    std::int32_t writtenBytes = 0;
    double progress = 0.0; // written by the message thread, from the update thread's posts
    // The waits, in polls: a code packet's answer; each answer still owed to a resent packet;
    // then, for those that did not come, one long quiet before they are given up on.
    static constexpr int packetPollLimit = 1000;
    static constexpr int lateReplyWindowPolls = 2 * packetPollLimit;
    static constexpr int settleQuietPolls = 7 * packetPollLimit;

    // The images, loaded at start-up and never changed after.
    juce::MemoryBlock bootImage;
    juce::MemoryBlock mainImage;
    juce::MemoryBlock presetImage;
    juce::MemoryBlock mainInfoImage;
    juce::MemoryBlock fsImage;
    bool bootReady = true;
    bool mainReady = true;
    bool presetReady = true;
    bool mainInfoReady = true;
    bool fsReady = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
