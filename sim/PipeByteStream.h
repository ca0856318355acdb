#pragma once

#include "platform/posix/ByteStreamOutput.h"
#include "platform/posix/FileDescriptor.h"

#include <cstddef>
#include <optional>

namespace pedalsim
{
// Both ends of a pipe whose buffer is as small as the system allows (one page, 4096 bytes on
// Linux: the size of a sound card's default raw MIDI buffer). The write end never blocks.
// Each end is handed to its owner: the write end to a PipeByteStream, the read end to a
// ByteLinkReceiver.
struct LinkPipe
{
    int readFd = -1;
    int writeFd = -1;
};
std::optional<LinkPipe> makeLinkPipe (std::size_t capacity = 4096);

// The writing end of a pipe as an output byte stream: what a reader has not yet taken is
// unsent. A closed reading end is a failed device, not the end of the program.
class PipeByteStream final : public OutputByteStream
{
public:
    explicit PipeByteStream (int writeFd); // takes ownership of the descriptor
    ~PipeByteStream() override;

    PipeByteStream (const PipeByteStream&) = delete;
    PipeByteStream& operator= (const PipeByteStream&) = delete;

    std::size_t maxPieceBytes() const override;
    long write (const std::uint8_t* data, std::size_t size) override;
    int waitForRoom (int timeoutMs) override;
    long unsentBytes() override;
    void dropUnsent() override;

private:
    FileDescriptor fd;
};
} // namespace pedalsim
