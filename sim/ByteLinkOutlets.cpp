/*
 * Joins the updater's output to the pedal through pipes. Each opening makes a pipe, gives its read
 * end to a ByteLinkReceiver whose thread passes messages to the pedal, and wraps its write end in
 * a port that counts what the updater sends. One mutex guards the receivers, the unplugged flag
 * and the byte limit. Unplugging takes the receivers out under that mutex and closes them after
 * releasing it.
 */
#include "sim/ByteLinkOutlets.h"

#include "sim/ByteLink.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace pedalsim
{
namespace
{
class PipeLinkOutlets final : public ByteLinkOutlets
{
public:
    PipeLinkOutlets (double rate, bool bridge, Deliver d, std::shared_ptr<LinkCounters> c)
        : bytesPerSecond (rate), bridgeModel (bridge), deliver (std::move (d)), counters (std::move (c))
    {
    }

    ~PipeLinkOutlets() override { unplug(); }

    // A new pipe and a new reader at the pedal's end each time the output is opened.
    std::unique_ptr<MidiOutPort> open() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        // A receiver that reached its byte limit closes on its own thread and leaves the unplugged
        // flag alone, so the receivers are asked as well. One pulled link is enough to refuse
        // later openings.
        if (unplugged || std::any_of (receivers.begin(), receivers.end(), [] (auto& r) { return r->wasPulled(); }))
            return {};
        auto pipe = pipes::open (4096);
        if (! pipe)
            return {};
        // A byte limit set before this opening is handed on here; unplugAfter() itself reaches
        // only receivers already in the list.
        receivers.push_back (std::make_unique<ByteLinkReceiver> (std::move (pipe->read), bytesPerSecond, deliver,
                                                                 counters, unplugAfterBytes));

        auto stream = std::move (pipe->write);
        std::unique_ptr<MidiOutPort> port;
        if (bridgeModel)
            port = std::make_unique<SequencerBridgeModelPort> (std::move (stream), counters);
        else
            port = std::make_unique<StreamMidiOutPort> (std::move (stream));
        return std::make_unique<CountingMidiOutPort> (std::move (port), counters);
    }

    void unplug() override
    {
        std::vector<std::unique_ptr<ByteLinkReceiver>> closing;
        {
            const std::lock_guard<std::mutex> guard (lock);
            // Set under the same lock as the swap: an open() that ran before has its receiver in
            // the list and gets closed, and one that runs later is refused. A second call, such as
            // the destructor's, finds an empty list.
            unplugged = true;
            closing.swap (receivers);
        }
        // Outside the lock: a receiver may be delivering to the pedal right now.
        for (auto& receiver : closing)
            receiver->close();
    }

    void unplugAfter (std::uint64_t bytes) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        unplugAfterBytes = bytes;
        for (auto& receiver : receivers)
            receiver->closeAfter (bytes);
    }

private:
    const double bytesPerSecond;
    const bool bridgeModel;
    const Deliver deliver;
    const std::shared_ptr<LinkCounters> counters;
    std::mutex lock;
    bool unplugged = false;
    std::uint64_t unplugAfterBytes = ByteLinkReceiver::never;
    std::vector<std::unique_ptr<ByteLinkReceiver>> receivers; // their threads call deliver
};
} // namespace

std::optional<std::string> byteLinkUnavailable() { return std::nullopt; }

std::unique_ptr<ByteLinkOutlets> makeByteLinkOutlets (double bytesPerSecond, bool bridgeModel,
                                                      ByteLinkOutlets::Deliver deliver,
                                                      std::shared_ptr<LinkCounters> counters)
{
    return std::make_unique<PipeLinkOutlets> (bytesPerSecond, bridgeModel, std::move (deliver), std::move (counters));
}
} // namespace pedalsim
