// tarq-pedal-sim: the simulated pedal as virtual MIDI ports of this machine's MIDI service,
// for trying the updater without the pedal.

#include "platform/StopRequests.h"
#include "protocol/DeviceFirmData.h"
#include "sim/PedalOptions.h"
#include "sim/PedalSimulator.h"
#include "sim/RealTimeDriver.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

namespace
{
constexpr const char* programName = "tarq-pedal-sim";
constexpr const char* portName = simulatedPedalName;
constexpr int exitNoMidi = 1;
constexpr int exitBadOptions = 2;

std::atomic<bool> stopRequested { false }; // Ctrl-C, or a request to end

// JUCE's ALSA layer reports a missing sequencer only as a null port and noise on stderr, so
// look for the device first and say what is wrong in words.
bool midiServiceMissing (std::string& why)
{
#if JUCE_LINUX
    if (! juce::File ("/dev/snd/seq").exists())
    {
        why = "/dev/snd/seq does not exist";
        return true;
    }
#endif
    juce::ignoreUnused (why);
    return false;
}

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
    std::string error;
    const auto options = pedalsim::parsePedalOptions ({ argv + 1, argv + argc }, error);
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
        std::cout << pedalsim::pedalOptionsUsage (programName);
        return 0;
    }
    if (options->showVersion)
    {
        std::cout << pedalsim::versionLine (programName);
        return 0;
    }

    const juce::ScopedJuceInitialiser_GUI juce;

    std::string why;
    if (midiServiceMissing (why))
    {
        std::cerr << programName << ": no MIDI service (ALSA sequencer) on this machine: " << why << std::endl;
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
        std::cerr << programName << ": no MIDI service (ALSA sequencer) on this machine: "
                  << "the virtual ports could not be created" << std::endl;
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
