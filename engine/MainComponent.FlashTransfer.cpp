// MainComponent's flash process: createRomProcessList, romProcedure, update_RomErase, update_RomWrite and the byte counter.

#include "panel/MainComponent.h"

#include "protocol/DeviceFirmData.h"
#include "protocol/SysExMessages.h"

#include <algorithm>

namespace
{
constexpr int erasePollLimit = 30000;
constexpr int maxSendsPerChunk = 7;

const unsigned char* bytesOf (const juce::MemoryBlock& image)
{
    return static_cast<const unsigned char*> (image.getData());
}

std::uint32_t sizeOf (const juce::MemoryBlock& image)
{
    return static_cast<std::uint32_t> (image.getSize());
}
} // namespace

void MainComponent::createRomProcessList()
{
    romProcessList.clear();
    for (const auto& step : flashProcess)
    {
        const auto& region = flashMap[step.region];
        if (step.process == _RomProcess::erase)
            romProcessList.add (_RomProcess { _RomProcess::erase, region.address, region.size, nullptr, 0 });
        else
            romProcessList.add (_RomProcess { _RomProcess::write, region.address, region.size,
                                              bytesOf (imageOf (step.region).block),
                                              sizeOf (imageOf (step.region).block) });
    }
}

int MainComponent::romProcedure()
{
    for (int i = 0; i < romProcessList.size(); ++i)
    {
        const auto entry = romProcessList[i];
        const int result = entry.process == _RomProcess::erase
                               ? update_RomErase (entry.address, entry.size)
                               : update_RomWrite (entry.address, entry.size, entry.data, entry.dataSize);
        if (result != 0)
            return -1;
    }
    return 0;
}

int MainComponent::update_RomErase (unsigned int address, unsigned int size)
{
    if (! threadShouldExit())
        services.observer.phaseStarted (UpdatePhase::erase, flashRegionAt (address));
    createRomEraseMessage (address, size);
    return request (sendBuffer.get(), sysex::eraseBodyLength, erasePollLimit, UpdatePhase::erase);
}

int MainComponent::update_RomWrite (unsigned int address, unsigned int /*size*/, const unsigned char* data,
                                    unsigned int dataSize)
{
    // Bounded by the image alone; start-up has refused any image longer than its region.
    regionOffset = 0;
    if (! threadShouldExit())
        services.observer.phaseStarted (UpdatePhase::codePacket, flashRegionAt (address));

    while (! threadShouldExit())
    {
        chunkLength = std::min (static_cast<std::uint32_t> (packetSize), dataSize - regionOffset);
        const int length = createCodePacketMessage (address + regionOffset, static_cast<int> (chunkLength),
                                                    data + regionOffset);

        // The only request ever sent again: unchanged, at once, after each wait that ends
        // unanswered. Every send that left is owed an answer; the first to come answers the chunk.
        // Not through a port that has gone: the packet ends at once, as one never answered.
        // A send is told once it has left: one that could not leave was not sent.
        int sends = 0;
        int owed = 0;
        auto outcome = ExchangeOutcome::timeOut;
        while ((outcome == ExchangeOutcome::timeOut || outcome == ExchangeOutcome::notSent) && sends < maxSendsPerChunk)
        {
            const auto packetAddress = address + regionOffset;
            const int send = sends + 1;
            outcome = exchange (sendBuffer.get(), length, packetPollLimit, sends == 0 ? Send::first : Send::repeat,
                                [this, packetAddress, send, &owed] {
                                    ++owed;
                                    if (! threadShouldExit())
                                        services.observer.packetSent (packetAddress, send);
                                });
            ++sends;
        }
        if (outcome == ExchangeOutcome::exitRequested)
            return sysex::result::refused;
        if (outcome != ExchangeOutcome::status)
        {
            reportTimeOut (UpdatePhase::codePacket);
            return sysex::result::noAnswer;
        }
        if (acceptStatus (UpdatePhase::codePacket) != sysex::result::accepted)
            return lastResult;

        awaitAnswersStillOwed (owed - 1, address + regionOffset, sends);
        if (threadShouldExit())
            return sysex::result::refused;

        regionOffset += chunkLength;
        writtenBytes += static_cast<std::int32_t> (chunkLength);
        updateByteCounter();

        if (regionOffset >= dataSize)
            return lastResult;
    }
    return sysex::result::refused;
}

void MainComponent::updateByteCounter()
{
    if (threadShouldExit())
        return;
    services.observer.progressed (writtenBytes, totalBytes);
    juce::MessageManager::callAsync ([panel = panelForPosts, written = writtenBytes, total = totalBytes] {
        if (auto* p = panel.getComponent())
            p->showByteCount (written, total);
    });
}

// Called on the message thread, in the order the packets were acknowledged.
void MainComponent::showByteCount (std::int32_t written, std::int32_t total)
{
    // With every image empty there is nothing to show but completion.
    progress = total > 0 ? static_cast<double> (written) / static_cast<double> (total) : 1.0;
    progressLabel->setText (juce::String::formatted ("%d/%d", written, total), juce::sendNotification);
}
