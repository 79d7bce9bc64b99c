/*
 * Takes the time from the performance counter, and CPU time and peak working set from the process
 * queries, each scaled to the units of meter_usage.
 */
#include "bench/meter.h"

#include <windows.h>
#include <psapi.h>

namespace {

std::int64_t nanoseconds_of(const FILETIME& time)
{
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    return static_cast<std::int64_t>(ticks.QuadPart) * 100;
}

}  // namespace

std::int64_t meter_now_ns()
{
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    const std::int64_t ticks = count.QuadPart;
    // Whole seconds and the remainder are scaled apart, because ticks * 1000000000 would overflow
    // 64 bits past about 9.2e9 ticks, some 15 minutes at 10 MHz.
    return ticks / frequency * 1000000000 + ticks % frequency * 1000000000 / frequency;
}

meter_usage meter_read()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    PROCESS_MEMORY_COUNTERS memory;
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    return {nanoseconds_of(kernel) + nanoseconds_of(user), static_cast<std::int64_t>(memory.PeakWorkingSetSize / 1024)};
}
