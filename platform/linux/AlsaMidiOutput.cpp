/*
 * Opens the output behind a sequencer port identifier by one of two routes: a card's raw MIDI
 * device, or an event connection through the sequencer. openAlsaMidiOutput makes the choice and
 * asks its questions through the AlsaMidiSystem it is given; SystemAlsaMidi answers them with
 * alsa-lib. The order matters: the port is looked up first, then the card's outputs are listed,
 * and only then is a stream opened. Errors travel as negative errnos up to alsaFailure, which
 * pairs them with a device node. The two adapter classes do not retry; they hand one call's result
 * to the stream that wraps them.
 */
#include "platform/linux/AlsaMidiOutput.h"

#include "ApplicationInfo.h"

#include "platform/linux/RawMidiOutput.h"
#include "platform/linux/SequencerSysExStream.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const char* sequencerClientName = applicationInfo::name;

// Polls the descriptors an ALSA handle gives for writing; > 0 when there is room.
template <typename Handle, typename Revents>
int waitWritable (Handle* handle, std::array<pollfd, 8>& fds, int count, int timeoutMs, Revents revents)
{
    // Only the first `count` entries are polled; the array's 8 is the ceiling the caller gave
    // alsa-lib when it filled them.
    const int ready = ::poll (fds.data(), static_cast<nfds_t> (count), timeoutMs);
    if (ready < 0)
        return -errno;
    // A timeout is not an error: 0 tells the caller that there is still no room.
    if (ready == 0)
        return 0;
    unsigned short events = 0;
    // alsa-lib translates the raw poll results, since the descriptors it hands out need not report
    // the handle's own events directly.
    if (revents (handle, fds.data(), static_cast<unsigned int> (count), &events) < 0)
        return -EIO;
    // Tested before POLLOUT, so a device that reports an error and room together counts as failed.
    if ((events & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        return -EIO;
    // Woken without room gives 0, the same answer as a timeout.
    return (events & POLLOUT) != 0 ? 1 : 0;
}

// The kernel's raw MIDI output through alsa-lib; what to do with it is rawMidiOutputStream's.
class AlsaRawMidiDevice final : public RawMidiDevice
{
public:
    // `error` receives alsa-lib's result on success too, so a caller tells failure by the null
    // stream. On success the handle belongs to the device object, and that to the returned stream.
    static std::unique_ptr<OutputByteStream> open (const std::string& device, int& error)
    {
        // Non-blocking: a blocking open would wait for whoever holds the device (-EBUSY instead).
        snd_rawmidi_t* handle = nullptr;
        if (error = snd_rawmidi_open (nullptr, &handle, device.c_str(), SND_RAWMIDI_NONBLOCK); error < 0)
            return {};

        snd_rawmidi_params_t* params = nullptr;
        // Allocated on this function's stack: the pointer must not outlive the call, and nothing
        // frees it.
        snd_rawmidi_params_alloca (&params);
        if (error = snd_rawmidi_params_current (handle, params); error < 0)
        {
            // No object owns the handle yet, so this path has to close it by hand.
            snd_rawmidi_close (handle);
            return {};
        }
        return rawMidiOutputStream (std::unique_ptr<RawMidiDevice> (
            new AlsaRawMidiDevice (handle, snd_rawmidi_params_get_buffer_size (params))));
    }

    std::size_t bufferSize() const override { return size; }

    long write (const std::uint8_t* data, std::size_t count) override
    {
        // The handle is non-blocking, so this may take fewer bytes than `count`, or return -EAGAIN
        // when the buffer is full; the caller has to advance by the result.
        return static_cast<long> (snd_rawmidi_write (handle, data, count));
    }

    int waitForRoom (int timeoutMs) override
    {
        std::array<pollfd, 8> fds {};
        const int count = snd_rawmidi_poll_descriptors (handle, fds.data(), static_cast<unsigned int> (fds.size()));
        if (count <= 0)
            return -EIO;
        return waitWritable (handle, fds, count, timeoutMs, snd_rawmidi_poll_descriptors_revents);
    }

    long unsentBytes() override
    {
        snd_rawmidi_status_t* status = nullptr;
        snd_rawmidi_status_alloca (&status);
        if (const int error = snd_rawmidi_status (handle, status); error < 0)
            return error;
        const auto room = snd_rawmidi_status_get_avail (status);
        // What is unsent is the buffer less its free room: with 4096 bytes and 1000 free, 3096
        // still wait. The comparison comes first because both values are unsigned and the
        // subtraction would wrap if the room exceeded the size.
        return room >= size ? 0 : static_cast<long> (size - room);
    }

    int drop() override { return snd_rawmidi_drop (handle); }

    // The handle is released here and not in a destructor, so the owner has to call this once and
    // use no other method afterwards.
    void close() override { snd_rawmidi_close (handle); }

private:
    // `s` is the buffer size read at opening; unsentBytes counts against it, so it has to stay the
    // handle's real size.
    AlsaRawMidiDevice (snd_rawmidi_t* h, std::size_t s) : handle (h), size (s) {}

    snd_rawmidi_t* handle;
    std::size_t size;
};

// One direct event at a time to the port's subscribers: the program we connected to.
class AlsaSequencerEventWriter final : public SequencerEventWriter
{
public:
    // Takes over `seq` only when it succeeds. On failure it returns null and the caller still has
    // to close the handle.
    static std::unique_ptr<SequencerEventWriter> open (snd_seq_t* seq, int client, int port, int& error)
    {
        snd_seq_set_client_name (seq, sequencerClientName);
        // Readable and open to subscription, as seen from other clients: that makes it a port that
        // sends.
        const int ownPort = snd_seq_create_simple_port (seq, "SysEx out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (ownPort < 0)
        {
            error = ownPort;
            return {};
        }
        // This subscription is what carries the events: they are addressed to subscribers, not to
        // the client and port by number.
        if (error = snd_seq_connect_to (seq, ownPort, client, port); error < 0)
            return {};
        return std::unique_ptr<SequencerEventWriter> (new AlsaSequencerEventWriter (seq, ownPort));
    }

    // Closing the client also removes its port and the subscription made in open.
    ~AlsaSequencerEventWriter() override { snd_seq_close (seq); }

    int writeSysExEvent (const std::uint8_t* data, std::size_t size) override
    {
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        snd_seq_ev_set_source (&event, ownPort);
        snd_seq_ev_set_subs (&event);
        // Direct means past the queues: the event is delivered at once, not scheduled.
        snd_seq_ev_set_direct (&event);
        // snd_seq_ev_set_sysex, written out: the macro's flag arithmetic narrows an int silently.
        event.type = SND_SEQ_EVENT_SYSEX;
        // Variable length says that the payload lies behind data.ext and not inside the event;
        // only the length bits are changed.
        event.flags = static_cast<unsigned char> ((event.flags & ~SND_SEQ_EVENT_LENGTH_MASK) | SND_SEQ_EVENT_LENGTH_VARIABLE);
        event.data.ext.len = static_cast<unsigned int> (size);
        // The event holds a pointer, not a copy, so the bytes must stay valid until the direct
        // output below returns. The cast is needed because the field is not const; the data is
        // only read.
        event.data.ext.ptr = const_cast<std::uint8_t*> (data);
        const int result = snd_seq_event_output_direct (seq, &event);
        // Success comes back as a byte count, which is folded to 0 so that the result is 0 or a
        // negative errno.
        return result < 0 ? result : 0;
    }

    void pause (int milliseconds) override { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); }

private:
    AlsaSequencerEventWriter (snd_seq_t* s, int p) : seq (s), ownPort (p) {}

    snd_seq_t* seq;
    int ownPort;
};

// Why the device node itself cannot be opened as alsa-lib opens it, else alsa-lib's error.
// When the node refuses, alsa-lib tries the module loader's node next and returns that open's
// error instead: a control device the user may not read came back as ENOENT ("gone").
int nodeError (const std::string& node, int alsaError)
{
    // Opened only to learn the errno; non-blocking, so that the probe does not wait for another
    // holder.
    const int fd = ::open (node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    ::close (fd);
    // The node itself opens, so the cause lies elsewhere and alsa-lib's error stands.
    return alsaError;
}

// Every raw MIDI output subdevice of the card, with the names its control interface gives.
int listRawMidiOutputs (int card, std::vector<alsaports::RawMidiOutput>& outputs)
{
    snd_ctl_t* ctl = nullptr;
    if (const int error = snd_ctl_open (&ctl, ("hw:" + std::to_string (card)).c_str(), SND_CTL_NONBLOCK); error < 0)
        return nodeError (alsaports::controlNode (card), error);

    snd_rawmidi_info_t* info = nullptr;
    snd_rawmidi_info_alloca (&info);
    // -1 asks for the first device; alsa-lib sets it back to -1 after the last one, which ends the
    // loop.
    int device = -1;
    while (snd_ctl_rawmidi_next_device (ctl, &device) >= 0 && device >= 0)
    {
        snd_rawmidi_info_set_device (info, static_cast<unsigned int> (device));
        snd_rawmidi_info_set_subdevice (info, 0);
        snd_rawmidi_info_set_stream (info, SND_RAWMIDI_STREAM_INPUT);
        // The inputs are counted although only outputs are listed: the bridge's port names depend
        // on the larger of the two counts. A device without inputs gives 0.
        const int inputs = snd_ctl_rawmidi_info (ctl, info) >= 0 ? static_cast<int> (snd_rawmidi_info_get_subdevices_count (info)) : 0;

        snd_rawmidi_info_set_stream (info, SND_RAWMIDI_STREAM_OUTPUT);
        if (snd_ctl_rawmidi_info (ctl, info) < 0)
            continue; // an input-only device
        const int count = static_cast<int> (snd_rawmidi_info_get_subdevices_count (info));
        for (int sub = 0; sub < count; ++sub)
        {
            // The same info block is asked again for each subdevice, now with the output stream
            // set, because a subdevice may have a name of its own.
            snd_rawmidi_info_set_subdevice (info, static_cast<unsigned int> (sub));
            if (snd_ctl_rawmidi_info (ctl, info) >= 0)
                outputs.push_back ({ device, sub, snd_rawmidi_info_get_name (info), snd_rawmidi_info_get_subdevice_name (info),
                                     count, inputs });
        }
    }
    snd_ctl_close (ctl);
    return 0;
}

// Keeps no state between calls: the two queries close the handles they open, while the two open
// methods leave theirs to the stream they return.
class SystemAlsaMidi final : public AlsaMidiSystem
{
public:
    int sequencerPort (const alsaports::SequencerPort& port, PortInfo& info) override
    {
        snd_seq_t* seq = nullptr;
        if (const int error = snd_seq_open (&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK); error < 0)
            return error;
        snd_seq_client_info_t* clientInfo = nullptr;
        snd_seq_port_info_t* portInfo = nullptr;
        snd_seq_client_info_alloca (&clientInfo);
        snd_seq_port_info_alloca (&portInfo);
        int error = 0;
        // The client is asked before its port, and either one missing means the same to the
        // caller. `info` is filled only when both answer.
        if (snd_seq_get_any_client_info (seq, port.client, clientInfo) < 0
            || snd_seq_get_any_port_info (seq, port.client, port.port, portInfo) < 0)
            error = -ENODEV; // gone since the list was made
        else
        {
            // alsa-lib gives -1 for a client that belongs to no card, which later selects the
            // sequencer route.
            info.card = snd_seq_client_info_get_card (clientInfo);
            info.name = snd_seq_port_info_get_name (portInfo);
            constexpr unsigned int notABridge = SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_SYNTHESIZER | SND_SEQ_PORT_TYPE_SOFTWARE;
            info.synthOrSoftware = (snd_seq_port_info_get_type (portInfo) & notABridge) != 0;
        }
        // Closed before anything is opened: nothing of ours may subscribe to a card's port, or
        // the kernel would hold the very raw MIDI output we are about to open.
        snd_seq_close (seq);
        return error;
    }

    int rawMidiOutputs (int card, std::vector<alsaports::RawMidiOutput>& outputs) override
    {
        return listRawMidiOutputs (card, outputs);
    }

    std::unique_ptr<OutputByteStream> openRawMidi (const std::string& device, int& error) override
    {
        return AlsaRawMidiDevice::open (device, error);
    }

    std::unique_ptr<OutputByteStream> openSequencer (const alsaports::SequencerPort& port, int& error) override
    {
        snd_seq_t* seq = nullptr;
        if (error = snd_seq_open (&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK); error < 0)
            return {};
        // From here `seq` belongs to the writer if there is one; otherwise it is closed below.
        auto writer = AlsaSequencerEventWriter::open (seq, port.client, port.port, error);
        if (writer == nullptr)
        {
            snd_seq_close (seq);
            return {};
        }
        return std::make_unique<SequencerSysExStream> (std::move (writer));
    }
};
} // namespace

std::unique_ptr<AlsaMidiSystem> systemAlsaMidi()
{
    return std::make_unique<SystemAlsaMidi>();
}

PortFailure alsaFailure (int negativeErrno, const std::string& deviceNode)
{
    // streamFailure settles the kind of failure; only the wording and the node are replaced here.
    auto failure = streamFailure (negativeErrno);
    if (negativeErrno < 0)
        failure.reason = snd_strerror (negativeErrno); // ALSA's words (its own codes beside errno's)
    failure.device = juce::String::fromUTF8 (deviceNode.c_str());
    return failure;
}

AlsaOutputOpened openAlsaMidiOutput (const std::string& juceIdentifier, AlsaMidiSystem& system)
{
    const auto target = alsaports::parseJuceIdentifier (juceIdentifier);
    if (! target)
        return {};
    const auto refused = [] (int error, const std::string& node) { return AlsaOutputOpened { nullptr, alsaFailure (error, node) }; };
    constexpr const char* sequencerNode = "/dev/snd/seq";

    AlsaMidiSystem::PortInfo port;
    if (const int error = system.sequencerPort (*target, port); error < 0)
        return refused (error, sequencerNode);

    // Card numbers start at 0, so 0 is a real card and only a negative number means a program's
    // port.
    if (port.card >= 0)
    {
        // A card's port goes through the card's raw MIDI output or not at all: events through
        // the kernel's bridge would reach the pedal cut.
        std::vector<alsaports::RawMidiOutput> outputs;
        if (const int error = system.rawMidiOutputs (port.card, outputs); error < 0)
            return refused (error, alsaports::controlNode (port.card));
        // Matched before the port's type is looked at, so a port with a raw MIDI output behind it
        // takes that route whatever its type says.
        if (const auto output = alsaports::bridgeOutput (target->port, port.name, outputs))
        {
            int error = 0;
            // Card 1, device 0, subdevice 2 gives "hw:1,0,2"; a refusal names the node
            // /dev/snd/midiC1D0, which the subdevices share.
            const auto device = "hw:" + std::to_string (port.card) + "," + std::to_string (output->device) + ","
                                + std::to_string (output->subdevice);
            if (auto stream = system.openRawMidi (device, error))
                return { std::move (stream), {} };
            // A null stream without a negative error still has to be reported as a failure, hence
            // -EIO.
            return refused (error < 0 ? error : -EIO, alsaports::rawMidiNode (port.card, output->device));
        }
        // A synthesizer's or software port on a card falls through to the sequencer below.
        if (! port.synthOrSoftware)
        {
            // Named as the kernel's bridge names it, yet not found: not a path to guess at.
            return { nullptr, { PortFailure::Kind::failed, {},
                                "card " + juce::String (port.card) + ": no raw MIDI output behind the port" } };
        }
    }

    int error = 0;
    if (auto stream = system.openSequencer (*target, error))
        return { std::move (stream), {} };
    return refused (error < 0 ? error : -EIO, sequencerNode);
}
