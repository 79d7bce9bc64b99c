// What the receiver saw, printed as "key: value" lines that tests parse.
#ifndef RECEIVER_REPORT_H
#define RECEIVER_REPORT_H

#include "capture.h"
#include "frames.h"
#include "line.h"

#include <cstdio>
#include <string>

struct report {
    const line_state* settings;        // as read when the first byte came; nullptr when none came
    const received* bytes;
    const expected_upload* expected;   // nullptr unless verifying
    std::string end;                   // how the capture ended
};

void print_report(const report& r);

// One line per byte: microseconds since the first byte, the byte in hex.
bool write_byte_log(std::FILE* out, const received& r);

#endif
