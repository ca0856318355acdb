#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A device's own end of a MIDI cable: a raw MIDI device of this machine opened for reading and
// writing, as the device behind a USB-MIDI function sees it. A thread of its own reads the
// input into a buffer as large as asked for, so that nothing a device's endpoint would have
// held back is dropped by the kernel before it is read.
class RawMidiEndpoint
{
public:
    // Called on the endpoint's reading thread, in order.
    using Received = std::function<void (const std::uint8_t* data, std::size_t size)>;

    virtual ~RawMidiEndpoint() = default;

    // Writes all of it, waiting for room up to a bound. False when the device has gone or the
    // bound passed (what was not written is dropped).
    virtual bool write (const std::uint8_t* data, std::size_t size) = 0;

    // The device went away (unplugged): the reading thread has ended.
    virtual bool gone() const = 0;

    virtual std::uint64_t bytesReceived() const = 0;
    // Bytes the kernel dropped because the input's buffer was full when they came.
    virtual std::uint64_t bytesLostBeforeRead() const = 0;
};

// Opens a raw MIDI device by its name ("hw:1,0,0"). On failure returns null and says why in
// error, in the system's words.
std::unique_ptr<RawMidiEndpoint> openRawMidiEndpoint (const std::string& device, std::size_t inputBufferBytes,
                                                      RawMidiEndpoint::Received received, std::string& error);
