#pragma once

#include "platform/ByteStreamOutput.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// An opened raw MIDI output, as the kernel answers for it. Once the card has been unplugged
// every call fails with -ENODEV, and close() still drains what was left in the buffer, for up
// to 10 s, unless a signal is pending for the thread that closes.
class RawMidiDevice
{
public:
    virtual ~RawMidiDevice() = default;

    virtual std::size_t bufferSize() const = 0;
    virtual long write (const std::uint8_t* data, std::size_t size) = 0; // never blocks
    virtual int waitForRoom (int timeoutMs) = 0; // -EIO when the descriptor polls as an error
    virtual long unsentBytes() = 0;
    virtual int drop() = 0;      // 0, or a negative errno
    virtual void close() = 0;    // called once
};

// The output over a raw MIDI device. What it could not send is dropped, and the device is
// closed without waiting for the kernel's drain: at once when the device has gone (a drop
// fails), else when the stream is destroyed.
std::unique_ptr<OutputByteStream> rawMidiOutputStream (std::unique_ptr<RawMidiDevice> device);

// Runs close on the calling thread and ends any wait in the kernel it lasts in: while it runs,
// a do-nothing signal is sent to this very thread every millisecond. Returns when close has.
void closeEndingKernelWaits (const std::function<void()>& close);
