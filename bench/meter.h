// What the benchmark reads from the process it runs in: a monotonic clock
// and the resources the process has used so far. One file per platform.
#ifndef BENCH_METER_H
#define BENCH_METER_H

#include <cstdint>

struct meter_usage {
    std::int64_t cpu_ns;    // user and system time
    std::int64_t peak_kib;  // largest resident set so far
};

std::int64_t meter_now_ns();
meter_usage meter_read();

#endif
