// Reading the line with a time stamp for every byte, until one of the
// limits ends it. Every wait is bounded.
#ifndef RECEIVER_CAPTURE_H
#define RECEIVER_CAPTURE_H

#include "line.h"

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
    std::vector<std::int64_t> times_ns;  // a monotonic clock when the read that brought the byte returned
};

enum capture_end {
    END_IDLE,         // idle_ms of silence
    END_TARGET,       // byte_target reached (and the grace passed)
    END_NOTHING,      // no byte within wait_ms
    END_LIMIT,        // byte_limit reached
    END_LINE_CLOSED,  // end of file or EIO: the far end is gone
    END_INTERRUPTED,  // SIGINT, SIGTERM or SIGHUP; Ctrl+C or Ctrl+Break on Windows
    END_READ_ERROR,   // errno tells
};

// What ends the capture from here on: silence until until_ns, or, when over,
// nothing more. Shared by the platforms' capture loops.
struct capture_wait {
    bool over;                  // byte_target reached with no grace
    capture_end end_if_silent;  // the end once until_ns has passed with no byte
    std::int64_t until_ns;
};
capture_wait next_wait(const capture_limits& limits, const received& r, std::int64_t start_ns);

// How many bytes the next read may take without passing byte_limit.
std::size_t next_read_size(const capture_limits& limits, const received& r, std::size_t room);

// Adds what one read brought, all stamped t_ns, and runs on_first_byte when
// they are the first; true when byte_limit is reached.
bool take_bytes(const capture_limits& limits, received* r, const unsigned char* values, std::size_t count,
                std::int64_t t_ns, const std::function<void()>& on_first_byte);

// Makes SIGINT, SIGTERM and SIGHUP (Ctrl+C and the console closing on
// Windows) end a capture instead of the process, so an interrupted run still
// reports what it saw.
void stop_capture_on_signals();

// on_first_byte runs once, as soon as the first byte has been read.
capture_end capture(line_handle handle, const capture_limits& limits, received* r, const std::function<void()>& on_first_byte);

#endif
