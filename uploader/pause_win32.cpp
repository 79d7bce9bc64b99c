// Pauses on Windows.
//
// The default timer tick is about 15.6 ms, so Sleep(1) would stretch every
// 1 ms pause of a frame to a whole tick and a frame to four times its length.
// A high-resolution waitable timer (Windows 10 1803 and later) wakes within a
// fraction of a millisecond without touching the system-wide timer; where
// there is none, the process asks for the 1 ms timer period instead and
// gives it back at exit. Either way the performance counter decides when a
// pause is over: waking early only means waiting again.
#include "uploader/pause.h"

#include <cstdlib>
#include <windows.h>
#include <mmsystem.h>

namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which older SDK headers lack.
constexpr DWORD HIGH_RESOLUTION_TIMER = 0x00000002;
constexpr UINT TIMER_PERIOD_MS = 1;
constexpr LONGLONG MS_PER_SECOND = 1000;
constexpr LONGLONG HUNDRED_NS_PER_SECOND = 10000000;

bool started;
LONGLONG counts_per_second;
HANDLE timer;  // null when the system has no high-resolution timer

void release_timer()
{
    if (timer != nullptr)
        CloseHandle(timer);
    else
        timeEndPeriod(TIMER_PERIOD_MS);
}

void start()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    counts_per_second = frequency.QuadPart;
    timer = CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER, TIMER_ALL_ACCESS);
    if (timer == nullptr)
        timeBeginPeriod(TIMER_PERIOD_MS);
    std::atexit(release_timer);
    started = true;
}

LONGLONG now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// value in units of from_rate per second, as units of to_rate per second,
// rounded up; split so that long spans at high counter rates cannot overflow.
LONGLONG rescaled(LONGLONG value, LONGLONG from_rate, LONGLONG to_rate)
{
    LONGLONG whole = value / from_rate;
    LONGLONG part = value % from_rate;
    return whole * to_rate + (part * to_rate + from_rate - 1) / from_rate;
}

void wait_about(LONGLONG counts)
{
    LARGE_INTEGER due;
    due.QuadPart = -rescaled(counts, counts_per_second, HUNDRED_NS_PER_SECOND);  // negative: relative to now
    if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0)
        return;
    Sleep(static_cast<DWORD>(rescaled(counts, counts_per_second, MS_PER_SECOND)));
}

}  // namespace

void pause_ms(unsigned milliseconds)
{
    if (!started)
        start();
    const LONGLONG deadline = now() + rescaled(milliseconds, MS_PER_SECOND, counts_per_second);
    for (LONGLONG left = deadline - now(); left > 0; left = deadline - now())
        wait_about(left);
}
