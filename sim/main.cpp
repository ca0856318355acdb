// tarq-pedal-sim: the simulated pedal as virtual MIDI ports of this machine's MIDI service,
// for trying the updater without the pedal.

#include "platform/Console.h"
#include "platform/JuceMidiPortLayer.h"
#include "platform/OutsideText.h"
#include "platform/RawMidiEndpoint.h"
#include "platform/StopRequests.h"
#include "platform/SystemWords.h"
#include "platform/TimerResolution.h"
#include "protocol/DeviceFirmData.h"
#include "sim/PedalOptions.h"
#include "sim/PedalSimulator.h"
#include "sim/RealTimeDriver.h"
#include "sim/SysExByteParser.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const char* programName = "tarq-pedal-sim";
constexpr const char* portName = simulatedPedalName;
constexpr int exitNoMidi = 1;
constexpr int exitBadOptions = 2;

std::atomic<bool> stopRequested { false }; // Ctrl-C, or a request to end

constexpr const char* rawMidiOption = "--raw-midi";
constexpr std::size_t rawMidiInputBuffer = 1 << 20; // many whole packets: the reader never falls that far behind

constexpr const char* rawMidiUsage = R"(
  --raw-midi DEVICE       be the device behind a USB-MIDI function instead: read
                          and write the raw MIDI device DEVICE (e.g. hw:1,0,0)
                          directly, with a 1 MiB input buffer read on a thread of
                          its own, and end when the device goes away
)";

// --raw-midi is this program's alone (the updaters with a pedal inside have no cable), so it
// is taken out before the pedal's own options are read.
std::optional<std::string> takeRawMidiDevice (std::vector<std::string>& args, std::string& error)
{
    std::optional<std::string> device;
    for (std::size_t i = 0; i < args.size();)
    {
        if (args[i] != rawMidiOption && args[i].rfind (std::string (rawMidiOption) + "=", 0) != 0)
        {
            ++i;
            continue;
        }
        std::string value;
        if (args[i] == rawMidiOption)
        {
            if (i + 1 >= args.size() || args[i + 1].empty())
            {
                error = std::string (rawMidiOption) + " needs a raw MIDI device, e.g. hw:1,0,0";
                return std::nullopt;
            }
            value = args[i + 1];
            args.erase (args.begin() + static_cast<long> (i), args.begin() + static_cast<long> (i) + 2);
        }
        else
        {
            value = args[i].substr (std::string (rawMidiOption).size() + 1);
            args.erase (args.begin() + static_cast<long> (i));
        }
        device = value;
    }
    return device;
}

// The pedal behind a raw MIDI device of this machine, until the device goes away or it is asked
// to end. Says how many bytes the device's input dropped before they were read: a run that lost
// any was not a fair test of the sender.
int runOnRawMidi (const std::string& device, const pedalsim::PedalOptions& options)
{
    pedalsim::PedalSimulator pedal (options.behaviour);
    pedal.setEventLog ([] (const std::string& line) { std::cout << line << std::endl; });
    pedalsim::RealTimeDriver driver (pedal);
    pedalsim::SysExByteParser parser ([&driver] (const std::uint8_t* message, int length) { driver.post (message, length); });

    // The device's name comes from the command line; the system's own lines go into the reason.
    const auto shown = outsidetext::escaped (juce::String::fromUTF8 (device.c_str())).toStdString();
    JuceMidiPortLayer::keepServiceErrorsOffTheTerminal();
    std::string error;
    auto endpoint = openRawMidiEndpoint (
        device, rawMidiInputBuffer, [&parser] (const std::uint8_t* data, std::size_t size) { parser.feed (data, size); }, error);
    if (endpoint == nullptr)
    {
        driver.stop();
        const auto detail = JuceMidiPortLayer::lastServiceError();
        std::cerr << programName << ": the raw MIDI device " << shown << " could not be opened: " << error
                  << (detail.isEmpty() ? std::string() : " (" + outsidetext::escaped (detail).toStdString() + ")")
                  << std::endl;
        return exitNoMidi;
    }
    pedal.setSender ([&endpoint] (const std::uint8_t* message, int length) {
        if (length > 0 && ! endpoint->write (message, static_cast<std::size_t> (length)))
            std::cout << "an answer could not be sent" << std::endl;
    });

    stoprequests::install (stopRequested, stoprequests::Again::setsTheFlag);
    std::cout << "\"" << shown << "\" is ready: model code 0x" << std::hex << int (options.behaviour.modelCode) << std::dec
              << (options.behaviour.versionUpMode ? ", in version-up mode" : ", in normal mode") << ". Ctrl-C ends."
              << std::endl;

    while (! stopRequested.load() && ! endpoint->gone() && ! (options.exitAfterUpdate && pedal.processedAnswered()))
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    const bool gone = endpoint->gone();
    const auto received = endpoint->bytesReceived();
    const auto lost = endpoint->bytesLostBeforeRead();
    endpoint.reset(); // the reading thread ends: nothing more reaches the pedal
    driver.stop();
    std::cout << (stopRequested.load() ? "stopped" : gone ? "the device has gone" : "the update is over") << std::endl;
    std::cout << "raw MIDI input: " << received << " bytes read, " << lost << " bytes lost before they were read, "
              << parser.messagesAbandoned() << " messages cut off, " << parser.messagesTooLong() << " too long"
              << std::endl;
    pedalsim::writeRequestedResults (pedal, options, std::cout);
    return 0;
}

// JUCE reports a missing MIDI service only as a null port (and the service's own lines on
// stderr), so ask for the service first and say what is wrong in words.
bool midiServiceMissing (std::string& why)
{
    JuceMidiPortLayer::keepServiceErrorsOffTheTerminal();
    juce::String reason;
    if (JuceMidiPortLayer::serviceAvailable (reason))
        return false;
    why = reason.toStdString();
    return true;
}

std::string noMidiService() { return "no MIDI service (" + systemwords::midiService() + ") on this machine: "; }

// Called on the MIDI service's input thread.
class RequestReceiver final : public juce::MidiInputCallback
{
public:
    explicit RequestReceiver (pedalsim::RealTimeDriver& d) : driver (d) {}

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        driver.post (message.getRawData(), message.getRawDataSize());
    }

private:
    pedalsim::RealTimeDriver& driver;
};

} // namespace

int main (int argc, char** argv)
{
    timerresolution::keepWhileHidden();
    std::string error;
    auto args = console::arguments (argc, argv);
    const auto rawMidiDevice = takeRawMidiDevice (args, error);
    const auto options = error.empty() ? pedalsim::parsePedalOptions (args, error) : std::nullopt;
    if (! options)
    {
        std::cerr << pedalsim::optionsRefusal (programName, error);
        return exitBadOptions;
    }
    if (options->byteLinkBytesPerSecond > 0.0 || options->bridgeModel)
    {
        // Here the MIDI service carries the bytes; the link is a stand-in for it.
        std::cerr << pedalsim::optionsRefusal (programName,
                                               "--byte-link and --bridge-model work only in tarq-updater-simulated and "
                                               "tarq-update --simulated");
        return exitBadOptions;
    }
    if (options->showHelp)
    {
        std::cout << pedalsim::pedalOptionsUsage (programName) << rawMidiUsage;
        return 0;
    }
    if (options->showVersion)
    {
        std::cout << pedalsim::versionLine (programName);
        return 0;
    }

    if (rawMidiDevice)
        return runOnRawMidi (*rawMidiDevice, *options);

    const juce::ScopedJuceInitialiser_GUI juce;

    std::string why;
    if (midiServiceMissing (why))
    {
        std::cerr << programName << ": " << noMidiService() << why << std::endl;
        return exitNoMidi;
    }

    pedalsim::PedalSimulator pedal (options->behaviour);
    pedal.setEventLog ([] (const std::string& line) { std::cout << line << std::endl; });

    auto output = juce::MidiOutput::createNewDevice (portName);
    pedalsim::RealTimeDriver driver (pedal);
    RequestReceiver receiver (driver);
    auto input = juce::MidiInput::createNewDevice (portName, &receiver);
    if (output == nullptr || input == nullptr)
    {
        driver.stop();
        std::cerr << programName << ": " << noMidiService() << "the virtual ports could not be created" << std::endl;
        return exitNoMidi;
    }
    pedal.setSender ([&output] (const std::uint8_t* message, int length)
                     { output->sendMessageNow (juce::MidiMessage (message, length)); });

    stoprequests::install (stopRequested, stoprequests::Again::setsTheFlag);
    input->start();
    std::cout << "\"" << portName << "\" is ready: model code 0x" << std::hex << int (options->behaviour.modelCode)
              << std::dec << (options->behaviour.versionUpMode ? ", in version-up mode" : ", in normal mode")
              << ". Ctrl-C ends." << std::endl;

    while (! stopRequested.load() && ! (options->exitAfterUpdate && pedal.processedAnswered()))
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    input->stop();
    driver.stop();
    std::cout << (stopRequested.load() ? "stopped" : "the update is over") << std::endl;
    pedalsim::writeRequestedResults (pedal, *options, std::cout);
    return 0;
}
