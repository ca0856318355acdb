#include "platform/linux/RawMidiOutput.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#ifndef sigev_notify_thread_id
 #define sigev_notify_thread_id _sigev_un._tid
#endif

namespace
{
// A real-time signal nothing else in the program sends or handles.
int wakeSignal() { return SIGRTMAX - 3; }

// 1 ms: a signal that came before the kernel began to wait is handled and gone, so the next
// one ends the wait.
constexpr long tickNanoseconds = 1'000'000;

extern "C" void ignoreWake (int);
extern "C" void ignoreWake (int) {}

void installWakeHandlerOnce()
{
    static std::once_flag once;
    std::call_once (once, [] {
        struct sigaction action {};
        action.sa_handler = ignoreWake;
        sigemptyset (&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the kernel's wait must end, not start again
        sigaction (wakeSignal(), &action, nullptr);
    });
}

class RawMidiStream final : public OutputByteStream
{
public:
    explicit RawMidiStream (std::unique_ptr<RawMidiDevice> d) : device (std::move (d)) {}

    ~RawMidiStream() override
    {
        if (! closed)
        {
            device->drop();
            closeDevice();
        }
    }

    std::size_t maxPieceBytes() const override { return device->bufferSize(); }

    long write (const std::uint8_t* data, std::size_t size) override
    {
        return closed ? -ENODEV : device->write (data, size);
    }

    int waitForRoom (int timeoutMs) override
    {
        if (closed)
            return -ENODEV;
        const int room = device->waitForRoom (timeoutMs);
        // An unplugged card's descriptor polls as an error, which says nothing of why: its
        // status does (-ENODEV), so that the port is known gone, not merely failed.
        if (room < 0 && room != -EINTR && room != -ENODEV)
            if (const long status = device->unsentBytes(); status < 0)
                return static_cast<int> (status);
        return room;
    }

    long unsentBytes() override { return closed ? -ENODEV : device->unsentBytes(); }

    // A device that refuses the drop has gone: it is let go now, so that no later end of the
    // program (nor the kernel's own close at exit, which waits the same 10 s) waits for it.
    void dropUnsent() override
    {
        if (! closed && device->drop() < 0)
            closeDevice();
    }

private:
    void closeDevice()
    {
        closed = true;
        closeEndingKernelWaits ([this] { device->close(); });
    }

    std::unique_ptr<RawMidiDevice> device;
    bool closed = false;
};
} // namespace

std::unique_ptr<OutputByteStream> rawMidiOutputStream (std::unique_ptr<RawMidiDevice> device)
{
    return std::make_unique<RawMidiStream> (std::move (device));
}

// The raw MIDI release drains the output in wait_event_interruptible_timeout (…, 10 * HZ),
// on the thread that closes: 10 s when bytes were left and the card has gone. The wait is
// interruptible, so a pending signal ends it and the release completes, freeing the file.
// Closing here, on the caller's thread, rather than on a thread of its own, leaves nothing
// running after the caller goes on: a closer thread still in that wait at exit would be
// ended by the kernel's kill of every thread, but would outlive whatever it closes.
void closeEndingKernelWaits (const std::function<void()>& close)
{
    installWakeHandlerOnce();

    sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = wakeSignal();
    event.sigev_notify_thread_id = static_cast<pid_t> (::syscall (SYS_gettid));
    timer_t timer {};
    if (::timer_create (CLOCK_MONOTONIC, &event, &timer) != 0)
    {
        close(); // no timer to be had: the drain may last its 10 s
        return;
    }

    // A thread that blocks every signal (as some libraries' threads do) would keep it pending.
    sigset_t wake, before;
    sigemptyset (&wake);
    sigaddset (&wake, wakeSignal());
    ::pthread_sigmask (SIG_UNBLOCK, &wake, &before);

    itimerspec ticks {};
    ticks.it_value.tv_nsec = tickNanoseconds;
    ticks.it_interval.tv_nsec = tickNanoseconds;
    ::timer_settime (timer, 0, &ticks, nullptr);

    close();

    ::timer_delete (timer); // also takes back a signal it queued that is still pending
    ::pthread_sigmask (SIG_SETMASK, &before, nullptr);
}
