// MainComponent::createRomEraseMessage and createCodePacketMessage: request bodies built in sendBuffer.

#include "panel/MainComponent.h"

#include "protocol/SysExMessages.h"

// Both builders write over sendBuffer from byte 0: one request is in flight at a time.

void MainComponent::createRomEraseMessage (unsigned int address, unsigned int size)
{
    sysex::buildEraseBody (sendBuffer.get(), static_cast<std::uint8_t> (deviceId.load (std::memory_order_acquire)),
                           address, size);
}

int MainComponent::createCodePacketMessage (unsigned int address, int length, const unsigned char* data)
{
    return sysex::buildCodePacketBody (sendBuffer.get(),
                                       static_cast<std::uint8_t> (deviceId.load (std::memory_order_acquire)),
                                       address, length, data);
}
