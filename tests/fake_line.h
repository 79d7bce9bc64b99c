// Stands in for the serial module and the pause at link time, so the upload
// driver's exact schedule can be checked without a port or a clock.
#ifndef TESTS_FAKE_LINE_H
#define TESTS_FAKE_LINE_H

#include <string>
#include <vector>

struct line_event {
    enum kind_t { OPEN, BYTE, PAUSE, CLOSE } kind;
    int value;  // port index for OPEN and CLOSE, the byte, or the milliseconds
    // Bytes on standard output when the event happened (while it is captured
    // to a file), so tests can tell where the progress line was drawn.
    long output_size;

    bool operator==(const line_event& other) const { return kind == other.kind && value == other.value; }
};

struct fake_line_state {
    std::vector<line_event> events;
    std::string open_text;       // the text serial_open was given
    int open_rate = -1;
    int open_result = 0;         // what serial_open returns
    long fail_write_at = -1;     // the byte write (counting from 0) that fails, -1 for none
    long writes = 0;
};

extern fake_line_state fake_line;

void fake_line_reset();

#endif
