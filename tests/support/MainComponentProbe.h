/*
 * Gives tests a window onto a live panel: its controls, ports, transfer counters, reply state and
 * firmware images. The probe holds only a reference and keeps no state, so each call shows the
 * panel as it is at that moment. Most calls just read, but the setters, the image references and
 * the draining of the reply queue change the panel itself. Reply status, device id and the
 * awaiting-identity flag go through load and store; the other values are read plainly, with no
 * lock taken here.
 */
#pragma once

#include "panel/MainComponent.h"

// Lets tests read the panel's members by their own names.
class MainComponentProbe
{
public:
    // Keeps a reference and owns nothing, so the panel must outlive the probe.
    explicit MainComponentProbe (MainComponent& p) : panel (p) {}

    // The controls are dereferenced unchecked, so the panel must have created them before these
    // calls.
    juce::ComboBox& inputDeviceBox() { return *panel.inputDeviceBox; }
    juce::ComboBox& outputDeviceBox() { return *panel.outputDeviceBox; }
    juce::TextButton& executeButton() { return *panel.executeButton; }
    juce::TextButton& exitButton() { return *panel.exitButton; }
    juce::TextButton& rescanButton() { return *panel.rescanButton; }
    juce::ProgressBar& progressBar() { return *panel.progressBar; }
    juce::Label& progressLabel() { return *panel.progressLabel; }

    bool inputOpen() const { return panel.midiInput != nullptr; }
    bool outputOpen() const { return panel.midiOutput != nullptr; }
    double progress() const { return panel.progress; }
    const juce::StringArray& inputDeviceNames() const { return panel.inputDeviceNames; }
    const juce::StringArray& outputDeviceNames() const { return panel.outputDeviceNames; }

    std::int32_t lastResult() const { return panel.lastResult; }
    std::int32_t replyStatus() const { return panel.replyStatus.load(); }
    // Takes what the listener queued, oldest first; only while the update thread is held.
    std::vector<std::int32_t> takeQueuedReplies()
    {
        std::vector<std::int32_t> replies;
        // pop fills r and returns false once the queue is empty, which ends the loop. The replies
        // are removed, so a second call gives only what was queued since.
        for (std::int32_t r = 0; panel.replyQueue.pop (r);)
            replies.push_back (r);
        return replies;
    }
    std::int32_t deviceId() const { return panel.deviceId.load(); }
    void setDeviceId (std::int32_t v) { panel.deviceId.store (v); }
    void setAwaitingIdentity (bool v) { panel.awaitingIdentity.store (v); }
    std::int32_t packetSize() const { return panel.packetSize; }
    std::int32_t totalBytes() const { return panel.totalBytes; }
    void setTotalBytes (std::int32_t v) { panel.totalBytes = v; }
    std::int32_t writtenBytes() const { return panel.writtenBytes; }
    // The panel still owns this buffer, so the pointer is good only as long as the panel keeps it.
    const std::uint8_t* sendBuffer() const { return panel.sendBuffer.get(); }
    const juce::Array<_RomProcess>& romProcessList() const { return panel.romProcessList; }

    // The images are handed out as changeable references, so a test can fill one directly. Doing
    // so leaves the matching ready flag below as it was.
    juce::MemoryBlock& bootImage() { return panel.bootImage; }
    juce::MemoryBlock& mainImage() { return panel.mainImage; }
    juce::MemoryBlock& presetImage() { return panel.presetImage; }
    juce::MemoryBlock& mainInfoImage() { return panel.mainInfoImage; }
    juce::MemoryBlock& fsImage() { return panel.fsImage; }

    bool bootReady() const { return panel.bootReady; }
    bool mainReady() const { return panel.mainReady; }
    bool presetReady() const { return panel.presetReady; }
    bool mainInfoReady() const { return panel.mainInfoReady; }
    bool fsReady() const { return panel.fsReady; }

    // The five controls "Execute" greys out, in the order it greys them.
    std::vector<juce::Component*> updateControls()
    {
        // The pointers are borrowed from the panel. The order is part of what tests can check, so
        // it has to change together with the panel's.
        return { panel.executeButton, panel.exitButton, panel.rescanButton, panel.inputDeviceBox, panel.outputDeviceBox };
    }

private:
    MainComponent& panel;
};
