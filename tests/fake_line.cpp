/*
 * Replaces the port functions and the pause with ones that add an event to one shared log, so a
 * test resets it, runs an upload and compares the order.
 */
#include "tests/fake_line.h"

#include "serial/serial.h"
#include "uploader/pause.h"

#include <cstdio>
#include <sys/stat.h>

fake_line_state fake_line;

namespace {

long output_size()
{
    // fstat sees just what has left stdio's buffer, so without this flush the size would lag
    // behind the text already printed.
    std::fflush(stdout);
    struct stat status;
    return fstat(fileno(stdout), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

void record(line_event::kind_t kind, int value)
{
    fake_line.events.push_back({kind, value, output_size()});
}

}  // namespace

void fake_line_reset()
{
    fake_line = fake_line_state{};
}

int serial_open(int port_index, int rate, const char* text)
{
    fake_line.open_text = text;
    fake_line.open_rate = rate;
    record(line_event::OPEN, port_index);
    return fake_line.open_result;
}

int serial_send_byte(int, int value)
{
    // A failed write is counted but not logged: with fail_write_at 0 the first call returns 1, and
    // -1 never matches.
    if (fake_line.writes++ == fake_line.fail_write_at)
        return 1;
    record(line_event::BYTE, value & 0xFF);
    return 0;
}

void serial_close(int port_index)
{
    record(line_event::CLOSE, port_index);
}

void pause_ms(unsigned milliseconds)
{
    record(line_event::PAUSE, static_cast<int>(milliseconds));
}
