#include "platform/SystemHold.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace
{
// Long enough for a busy logind, short enough that a bus that takes the call and never answers
// does not hold the window or the terminal up for long: the update goes on either way.
constexpr std::uint64_t callLimitUsec = 3'000'000;

// Sleep, idle, shutdown (and logout, which ends the session the same way) and a closed lid.
constexpr const char* what = "sleep:shutdown:idle:handle-lid-switch";

std::uint64_t nowUsec()
{
    timespec t {};
    ::clock_gettime (CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t> (t.tv_sec) * 1'000'000u + static_cast<std::uint64_t> (t.tv_nsec) / 1000u;
}

juce::String errnoText (int error)
{
    return juce::String (std::strerror (error));
}

// The answer to the one call, filled in by sd-bus's callback.
struct Answer
{
    bool arrived = false;
    int fd = -1;
    juce::String error;
};

extern "C" int onInhibitAnswer (sd_bus_message* reply, void* userdata, sd_bus_error*);
extern "C" int onInhibitAnswer (sd_bus_message* reply, void* userdata, sd_bus_error*)
{
    auto& answer = *static_cast<Answer*> (userdata);
    answer.arrived = true;
    if (const auto* e = sd_bus_message_get_error (reply); e != nullptr && sd_bus_error_is_set (e))
    {
        const juce::String name (e->name != nullptr ? e->name : "error");
        const juce::String detail = name + (e->message != nullptr ? juce::String (": ") + e->message : juce::String());
        answer.error = name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner"
                           ? "no logind on the system bus: " + detail
                           : "logind refused: " + detail;
        return 0;
    }
    int fd = -1;
    if (const int r = sd_bus_message_read (reply, "h", &fd); r < 0)
    {
        answer.error = "logind's answer held no lock: " + errnoText (-r);
        return 0;
    }
    // The reply owns its descriptor: the lock is our own copy, held until closed.
    answer.fd = ::fcntl (fd, F_DUPFD_CLOEXEC, 3);
    if (answer.fd < 0)
        answer.error = "the lock could not be kept: " + errnoText (errno);
    return 0;
}

// logind's inhibitor lock: held while the descriptor logind hands out stays open.
class LogindSystemHold final : public SystemHold
{
public:
    explicit LogindSystemHold (Words w) : words (std::move (w)) {}
    ~LogindSystemHold() override { release(); }

    bool take (juce::String& whyNot) override
    {
        if (lock >= 0)
            return true;
        lock = inhibit (whyNot);
        return lock >= 0;
    }

    void release() override
    {
        if (lock >= 0)
            ::close (lock);
        lock = -1;
    }

private:
    // The call made and waited for here, rather than with sd_bus_call: its limit would not
    // cover connecting to the bus and authenticating, which wait on the bus daemon too.
    int inhibit (juce::String& whyNot) const
    {
        sd_bus* bus = nullptr;
        if (const int r = sd_bus_open_system (&bus); r < 0)
        {
            whyNot = "no system bus: " + errnoText (-r);
            return -1;
        }
        Answer answer;
        sd_bus_message* call = nullptr;
        sd_bus_slot* slot = nullptr;
        int r = sd_bus_message_new_method_call (bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                                "org.freedesktop.login1.Manager", "Inhibit");
        if (r >= 0)
            r = sd_bus_message_append (call, "ssss", what, words.who.toRawUTF8(), words.why.toRawUTF8(), "block");
        if (r >= 0)
            r = sd_bus_call_async (bus, &slot, call, onInhibitAnswer, &answer, callLimitUsec);
        const auto deadline = nowUsec() + callLimitUsec;
        while (r >= 0 && ! answer.arrived)
        {
            r = sd_bus_process (bus, nullptr);
            if (r < 0 || answer.arrived)
                break;
            if (r > 0)
                continue;
            const auto now = nowUsec();
            if (now >= deadline)
            {
                r = -ETIMEDOUT;
                break;
            }
            r = sd_bus_wait (bus, deadline - now);
        }
        if (! answer.arrived)
            whyNot = r == -ETIMEDOUT ? "logind did not answer within "
                                           + juce::String (static_cast<int> (callLimitUsec / 1'000'000)) + " s"
                                     : "no system bus: " + errnoText (r < 0 ? -r : EIO);
        else if (answer.fd < 0)
            whyNot = answer.error;
        sd_bus_slot_unref (slot);
        sd_bus_message_unref (call);
        sd_bus_close_unref (bus); // no flush: it would wait on the bus without a limit
        return answer.fd;
    }

    const Words words;
    int lock = -1;
};
} // namespace

std::unique_ptr<SystemHold> makeSystemHold (const SystemHold::Words& words)
{
    return std::make_unique<LogindSystemHold> (words);
}
