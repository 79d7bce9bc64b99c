/*
 * Reads the monotonic clock and the process's own resource usage, and brings both to the
 * nanoseconds and KiB of the shared interface.
 */
#include "bench/meter.h"

#include <ctime>
#include <sys/resource.h>

namespace {

#ifdef __APPLE__
constexpr long MAXRSS_PER_KIB = 1024;  // macOS counts bytes
#else
constexpr long MAXRSS_PER_KIB = 1;  // Linux and the BSDs count KiB
#endif

std::int64_t nanoseconds_of(const timeval& time)
{
    // Widened before multiplying, so a 32-bit time_t cannot overflow: 3 s and 500 us give
    // 3000500000 ns.
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + static_cast<std::int64_t>(time.tv_usec) * 1000;
}

}  // namespace

std::int64_t meter_now_ns()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

meter_usage meter_read()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return {nanoseconds_of(usage.ru_utime) + nanoseconds_of(usage.ru_stime), usage.ru_maxrss / MAXRSS_PER_KIB};
}
