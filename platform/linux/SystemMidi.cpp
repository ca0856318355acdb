#include "platform/SystemMidi.h"

#include "platform/ByteStreamOutput.h"
#include "platform/linux/AlsaMidiOutput.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{
std::mutex serviceErrorLock;
char serviceError[512] = {};

// alsa-lib's error handler is C and variadic; it may run on any thread that calls into it.
extern "C" void keepAlsaError (const char* file, int line, const char* function, int err, const char* format, ...);
extern "C" void keepAlsaError (const char* file, int line, const char* function, int err, const char* format, ...)
{
    char text[384] = {};
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof (text), format != nullptr ? format : "", args);
    va_end (args);
    const std::lock_guard<std::mutex> guard (serviceErrorLock);
    std::snprintf (serviceError, sizeof (serviceError), "%s:%d (%s) %s%s%s", file != nullptr ? file : "?", line,
                   function != nullptr ? function : "?", text, err != 0 ? ": " : "", err != 0 ? snd_strerror (err) : "");
}
} // namespace

OutputOpened systemmidi::openOutput (const juce::String& juceIdentifier)
{
    // Not JUCE's output: it hands a SysEx to the sequencer as one event, which the bridge to a
    // sound card cuts to the card's buffer size without a word.
    const auto alsa = systemAlsaMidi();
    auto opened = openAlsaMidiOutput (juceIdentifier.toStdString(), *alsa);
    if (opened.stream != nullptr)
        return { std::make_unique<StreamMidiOutPort> (std::move (opened.stream)), {} };
    return { nullptr, opened.failure };
}

PortFailure systemmidi::serviceFailure()
{
    snd_seq_t* seq = nullptr;
    const int result = snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (result >= 0)
    {
        snd_seq_close (seq);
        return {};
    }
    auto failure = alsaFailure (result, "/dev/snd/seq");
    // No permission is not a missing module: only then is the module worth a look.
    if (failure.kind != PortFailure::Kind::denied)
        failure.reason << "; is the snd-seq module loaded?";
    return failure;
}

void systemmidi::keepServiceErrorsOffTheTerminal()
{
    snd_lib_error_set_handler (keepAlsaError);
}

juce::String systemmidi::lastServiceError()
{
    const std::lock_guard<std::mutex> guard (serviceErrorLock);
    return juce::String (serviceError);
}
