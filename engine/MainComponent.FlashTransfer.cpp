// MainComponent's flash process: createRomProcessList, romProcedure, update_RomErase, update_RomWrite and the byte counter.

#include "panel/MainComponent.h"

#include "platform/PollSleeper.h"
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
    auto region = [] (int address, int size) {
        return std::pair<std::uint32_t, std::uint32_t> (static_cast<std::uint32_t> (address),
                                                        static_cast<std::uint32_t> (size));
    };
    const auto boot = region (DeviceFirmData::getBootRomDataAddress(), DeviceFirmData::getBootRomDataSize());
    const auto mainCode = region (DeviceFirmData::getMainRomDataAddress(), DeviceFirmData::getMainRomDataSize());
    const auto mainInfo = region (DeviceFirmData::getMainInfoRomDataAddress(), DeviceFirmData::getMainInfoRomDataSize());
    const auto fs = region (DeviceFirmData::getFSRomDataAddress(), DeviceFirmData::getFSRomDataSize());
    const auto preset = region (DeviceFirmData::getPresetRomDataAddress(), DeviceFirmData::getPresetRomDataSize());

    auto erase = [] (std::pair<std::uint32_t, std::uint32_t> r) {
        return _RomProcess { _RomProcess::erase, r.first, r.second, nullptr, 0 };
    };
    auto write = [] (std::pair<std::uint32_t, std::uint32_t> r, const juce::MemoryBlock& image) {
        return _RomProcess { _RomProcess::write, r.first, r.second, bytesOf (image), sizeOf (image) };
    };

    // MAIN goes first and comes back last: the pedal has no runnable main code until every
    // other region is in place.
    romProcessList.clear();
    romProcessList.add (erase (mainCode));
    romProcessList.add (erase (boot));
    romProcessList.add (write (boot, bootImage));
    romProcessList.add (erase (fs));
    romProcessList.add (write (fs, fsImage));
    romProcessList.add (erase (mainInfo));
    romProcessList.add (write (mainInfo, mainInfoImage));
    romProcessList.add (erase (preset));
    romProcessList.add (write (preset, presetImage));
    romProcessList.add (write (mainCode, mainImage));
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
        int sends = 0;
        int owed = 0;
        auto outcome = ExchangeOutcome::timeOut;
        while ((outcome == ExchangeOutcome::timeOut || outcome == ExchangeOutcome::notSent) && sends < maxSendsPerChunk)
        {
            outcome = exchange (sendBuffer.get(), length, packetPollLimit, sends == 0 ? Send::first : Send::repeat);
            ++sends;
            if (outcome != ExchangeOutcome::notSent)
                ++owed;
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

        awaitAnswersStillOwed (owed - 1);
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
