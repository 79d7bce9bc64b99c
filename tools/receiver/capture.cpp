// pselect rather than poll: poll() on a terminal gives POLLNVAL on macOS,
// and pselect lets a signal end the wait without a race.
#include "capture.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/select.h>
#include <unistd.h>

namespace {

// Only there so that the signal interrupts pselect instead of ending the process.
void note_signal(int) {}

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

std::int64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// 1 readable, 0 timed out, -1 interrupted by a signal.
int wait_readable(int fd, std::int64_t timeout_ns, const sigset_t* while_waiting)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timespec timeout{static_cast<time_t>(timeout_ns / 1000000000), static_cast<long>(timeout_ns % 1000000000)};
    int ready = pselect(fd + 1, &readable, nullptr, nullptr, &timeout, while_waiting);
    if (ready < 0)
        return errno == EINTR ? -1 : 1;  // any other failure shows again in read()
    return ready;
}

}  // namespace

void stop_capture_on_signals()
{
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : STOP_SIGNALS) {
        sigaction(signal_number, &action, nullptr);
        sigaddset(&blocked, signal_number);
    }
    // Blocked outside pselect, so one that comes between two waits stays
    // pending and ends the next wait at once instead of being missed.
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
}

capture_end capture(line_handle handle, const capture_limits& limits, received* r,
                    const std::function<void()>& on_first_byte)
{
    const int fd = static_cast<int>(handle);
    sigset_t while_waiting;
    sigprocmask(SIG_SETMASK, nullptr, &while_waiting);
    for (int signal_number : STOP_SIGNALS)
        sigdelset(&while_waiting, signal_number);

    const std::int64_t start = now_ns();
    for (;;) {
        const capture_wait next = next_wait(limits, *r, start);
        if (next.over)
            return next.end_if_silent;
        const std::int64_t left = next.until_ns - now_ns();
        int ready = left > 0 ? wait_readable(fd, left, &while_waiting) : 0;
        if (ready < 0)
            return END_INTERRUPTED;
        if (ready == 0)
            return next.end_if_silent;

        unsigned char chunk[256];
        const std::size_t want = next_read_size(limits, *r, sizeof chunk);
        ssize_t got = read(fd, chunk, want);
        if (got == 0 || (got < 0 && errno == EIO))
            return END_LINE_CLOSED;
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return END_READ_ERROR;
        }
        if (take_bytes(limits, r, chunk, static_cast<std::size_t>(got), now_ns(), on_first_byte))
            return END_LIMIT;
    }
}
