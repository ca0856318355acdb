#include "sim/PipeByteStream.h"

#include "platform/posix/Pipe.h"

namespace pedalsim
{
std::optional<LinkPipe> makeLinkPipe (std::size_t capacity)
{
    auto ends = pipes::open (capacity);
    if (! ends)
        return std::nullopt;
    return LinkPipe { ends->read.release(), ends->write.release() };
}

PipeByteStream::PipeByteStream (int writeFd) : fd (writeFd) {}

PipeByteStream::~PipeByteStream() = default;

std::size_t PipeByteStream::maxPieceBytes() const { return 1 << 16; }

long PipeByteStream::write (const std::uint8_t* data, std::size_t size) { return pipes::write (fd.get(), data, size); }

int PipeByteStream::waitForRoom (int timeoutMs) { return pipes::waitForRoom (fd.get(), timeoutMs); }

long PipeByteStream::unsentBytes() { return pipes::unsentBytes (fd.get()); }

// A pipe cannot take back what it holds, and closing its end never waits for the reader.
void PipeByteStream::dropUnsent() {}
} // namespace pedalsim
