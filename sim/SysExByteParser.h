#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pedalsim
{
// Finds SysEx messages in a MIDI byte stream, as a device's MIDI input does: F0 opens one, F7
// closes it, real-time bytes (F8..FF) may fall anywhere inside and are left out, any other
// status byte abandons it. Everything outside a SysEx is ignored: the pedal takes nothing else.
class SysExByteParser final
{
public:
    // F0 ... F7, each complete message once.
    using Handler = std::function<void (const std::uint8_t* message, int length)>;

    // Longer than any request the updater can build (a 64 KiB send buffer, framed).
    static constexpr std::size_t defaultMaxMessageBytes = 65536 + 2;

    explicit SysExByteParser (Handler handler, std::size_t maxMessageBytes = defaultMaxMessageBytes);

    void feed (const std::uint8_t* data, std::size_t size);

    std::size_t messagesCompleted() const noexcept { return completed; }
    std::size_t messagesAbandoned() const noexcept { return abandoned; } // cut off by a status byte
    std::size_t messagesTooLong() const noexcept { return tooLong; }     // dropped at the bound

private:
    void abandon();

    Handler handler;
    const std::size_t maxBytes;
    std::vector<std::uint8_t> message;
    bool inSysEx = false;
    bool overflowed = false;
    std::size_t completed = 0;
    std::size_t abandoned = 0;
    std::size_t tooLong = 0;
};
} // namespace pedalsim
