// Reading the line with a time stamp for every byte, until one of the
// limits ends it. Every wait is bounded.
#ifndef RECEIVER_CAPTURE_H
#define RECEIVER_CAPTURE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct capture_limits {
    long wait_ms;             // for the first byte
    long idle_ms;             // silence that ends the capture once bytes have come
    std::size_t byte_target;  // 0, or stop once this many bytes have come
    long grace_ms;            // after byte_target: silence to wait for extra bytes; 0 stops at once
    std::size_t byte_limit;   // 0, or never read past this many bytes
};

struct received {
    std::vector<unsigned char> values;
    std::vector<std::int64_t> times_ns;  // CLOCK_MONOTONIC when the read that brought the byte returned
};

enum capture_end {
    END_IDLE,         // idle_ms of silence
    END_TARGET,       // byte_target reached (and the grace passed)
    END_NOTHING,      // no byte within wait_ms
    END_LIMIT,        // byte_limit reached
    END_LINE_CLOSED,  // end of file or EIO: the far end is gone
    END_INTERRUPTED,  // SIGINT, SIGTERM or SIGHUP
    END_READ_ERROR,   // errno tells
};

// Makes SIGINT, SIGTERM and SIGHUP end a capture instead of the process, so
// an interrupted run still reports what it saw.
void stop_capture_on_signals();

// on_first_byte runs once, as soon as the first byte has been read.
capture_end capture(int fd, const capture_limits& limits, received* r, const std::function<void()>& on_first_byte);

#endif
