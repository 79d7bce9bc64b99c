// A pause runs on the monotonic clock from the moment it is asked for and
// never ends before its deadline: a signal or an early return only sends it
// back to sleep.
//
// The kernel wakes a sleeper late, never early: by the timer slack (50 us by
// default on Linux) plus the wake-up latency, some tens of microseconds in
// all, against a 1 ms pause before every data byte. Sleeping the whole pause
// loses about 10 ms per frame that way. So the pause sleeps until a margin
// before its deadline and waits out the rest on the clock. The margin follows
// the lateness of the wake-ups it sees and settles where about one in twenty
// comes later than the margin, so the wait on the clock stays as short as the
// machine's own latency allows, and its CPU cost a fraction of a percent.
//
// nanosleep rather than clock_nanosleep, which macOS lacks; the deadline is
// what counts, and it is read from the clock after every wake-up.
#include "uploader/pause.h"

#include <cstdint>
#include <ctime>

namespace {

constexpr std::int64_t NS_PER_MS = 1000000;
constexpr std::int64_t NS_PER_S = 1000000000;
// The margin moves by a step, up 19 steps when a wake-up comes later than
// it and down one step otherwise, which balances at one late wake in twenty.
constexpr std::int64_t MARGIN_STEP_NS = 1000;
constexpr std::int64_t MARGIN_RISE_STEPS = 19;
// Bounds the wait on the clock when every wake-up is very late anyway, as on
// a heavily loaded machine: a fifth of the shortest pause.
constexpr std::int64_t MARGIN_CAP_NS = 200000;

std::int64_t margin_ns = 50000;

std::int64_t now_ns()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

void sleep_until(std::int64_t wake_ns)
{
    for (std::int64_t left; (left = wake_ns - now_ns()) > 0;) {
        const timespec span = {static_cast<time_t>(left / NS_PER_S), static_cast<long>(left % NS_PER_S)};
        nanosleep(&span, nullptr);
    }
}

void follow_lateness(std::int64_t lateness_ns)
{
    if (lateness_ns > margin_ns)
        margin_ns += MARGIN_RISE_STEPS * MARGIN_STEP_NS;
    else
        margin_ns -= MARGIN_STEP_NS;
    if (margin_ns > MARGIN_CAP_NS)
        margin_ns = MARGIN_CAP_NS;
    if (margin_ns < 0)
        margin_ns = 0;
}

}  // namespace

void pause_ms(unsigned milliseconds)
{
    const std::int64_t start_ns = now_ns();
    const std::int64_t deadline_ns = start_ns + milliseconds * NS_PER_MS;
    const std::int64_t wake_ns = deadline_ns - margin_ns;
    if (wake_ns > start_ns) {
        sleep_until(wake_ns);
        follow_lateness(now_ns() - wake_ns);
    }
    while (now_ns() < deadline_ns) {
    }
}
