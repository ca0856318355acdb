/*
 * Works out which raw MIDI output of a card lies behind a sequencer port, from numbers and names
 * alone; it opens no device. An identifier is first parsed into client and port, and the port is
 * then compared with the number and name that the kernel's bridge would give each listed output.
 * Both must agree, so a port that merely has a fitting number is not taken for a card's output.
 */
#include "platform/linux/AlsaPortMapping.h"

#include <algorithm>
#include <cctype>

namespace alsaports
{
namespace
{
constexpr int maxClient = 255; // the sequencer's client numbers are one byte
constexpr int maxPort = 255;
constexpr int bridgePortsPerDevice = 32;
constexpr std::size_t maxPortNameLength = 63; // a sequencer port's name is 64 bytes with its NUL

std::optional<int> parseSmallNumber (const std::string& text, int max)
{
    // Three digits at most keep the value below 1000, so the sum cannot overflow; the range is
    // checked after the loop.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int value = 0;
    for (const char c : text)
    {
        // The cast matters: isdigit is undefined for the negative values a plain char can hold.
        if (! std::isdigit (static_cast<unsigned char> (c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max)
        return std::nullopt;
    return value;
}
} // namespace

std::optional<SequencerPort> parseJuceIdentifier (const std::string& identifier)
{
    // Split at the first dash: "128-0" gives client 128, port 0. "-1-0" leaves an empty client and
    // "20-0-1" a port with a dash in it, and both are refused as numbers.
    const auto dash = identifier.find ('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const auto client = parseSmallNumber (identifier.substr (0, dash), maxClient);
    const auto port = parseSmallNumber (identifier.substr (dash + 1), maxPort);
    if (! client || ! port)
        return std::nullopt;
    return SequencerPort { *client, *port };
}

namespace
{
// The name the bridge gives the port it makes for this output.
std::string bridgePortName (const RawMidiOutput& output)
{
    if (! output.subdeviceName.empty())
        return output.subdeviceName;
    if (output.deviceName.empty())
        return {};
    // One output beside 16 inputs still gets a suffix: the larger count decides, so its port is
    // "Name-0".
    const int ports = std::max (output.outputSubdevices, output.inputSubdevices);
    auto name = ports > 1 ? output.deviceName + "-" + std::to_string (output.subdevice) : output.deviceName;
    // Cut after the suffix is added, so a long device name can lose its "-N"; the port number then
    // still tells subdevices apart.
    if (name.size() > maxPortNameLength)
        name.resize (maxPortNameLength);
    return name;
}
} // namespace

std::optional<RawMidiOutput> bridgeOutput (int port, const std::string& portName, const std::vector<RawMidiOutput>& outputs)
{
    if (portName.empty())
        return std::nullopt;
    for (const auto& output : outputs)
    {
        // 255 / 32 allows devices 0 to 7. Without the subdevice limit, device 0 subdevice 32 would
        // claim port 32, which is device 1 subdevice 0.
        if (output.device < 0 || output.device > maxPort / bridgePortsPerDevice || output.subdevice < 0
            || output.subdevice >= bridgePortsPerDevice)
            continue;
        // Port 33 is device 1, subdevice 1 (1 * 32 + 1).
        if (output.device * bridgePortsPerDevice + output.subdevice == port && bridgePortName (output) == portName)
            return output;
    }
    return std::nullopt;
}

std::optional<std::string> findRawMidiOutput (int card, int port, const std::string& portName,
                                              const std::vector<RawMidiOutput>& outputs)
{
    if (card < 0)
        return std::nullopt;
    const auto output = bridgeOutput (port, portName, outputs);
    if (! output)
        return std::nullopt;
    return "hw:" + std::to_string (card) + "," + std::to_string (output->device) + "," + std::to_string (output->subdevice);
}

std::string controlNode (int card) { return "/dev/snd/controlC" + std::to_string (card); }
std::string rawMidiNode (int card, int device) { return "/dev/snd/midiC" + std::to_string (card) + "D" + std::to_string (device); }
} // namespace alsaports
