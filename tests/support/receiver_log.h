// The receiver's --log file (one line per byte: microseconds since the first
// byte, the byte in hex) and what it says about pacing beyond the report.
#ifndef TESTS_SUPPORT_RECEIVER_LOG_H
#define TESTS_SUPPORT_RECEIVER_LOG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct logged_byte {
    std::int64_t microseconds;
    unsigned value;
};

// Empty when the file cannot be read or a line is not of that form.
std::vector<logged_byte> read_receiver_log(const std::string& path);

// The nominal pause before the byte at this position of an upload, counted
// from its first byte: 500 ms before every mode byte but the first, 5 ms
// before a block byte, 6 ms before data byte 0, 1 ms before the others.
double nominal_gap_ms(std::size_t position);

// How far the bytes ever ran ahead of their nominal pacing: the most by
// which any byte came sooner after an earlier reference byte than the
// nominal pauses between them allow.
//
// The receiver stamps a byte late now and then, never early: the pty hands
// bytes over in a kernel worker, and on a busy machine that and the
// receiver wake late, at times by a hundred milliseconds. Bytes that came in
// one read share a stamp and tell only that they had been written by then.
// So a reference is a byte that came in a read of its own: it was late by
// less than the pause after it, or the next byte would have joined it, which
// bounds its lateness by the 6 ms after a block byte and the time the next
// byte took to arrive. The last byte of a frame, with 500 ms after it, is no
// reference. While the pauses are at least nominal the lead stays within
// that; short or skipped pauses show in it once they outweigh it and the
// small excess of the other pauses. A single short pause does not, which
// only a test with its own clock sees.
double max_lead_ms(const std::vector<logged_byte>& log);

}  // namespace test_support

#endif
