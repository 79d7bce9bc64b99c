// The receiving end of the line: a pseudo-terminal pair or a real serial
// device, and the settings that the far end put on it.
#ifndef RECEIVER_LINE_H
#define RECEIVER_LINE_H

#include <cstdint>
#include <string>

// A descriptor on POSIX, a HANDLE on Windows.
using line_handle = std::intptr_t;
constexpr line_handle NO_LINE = -1;

struct line {
    line_handle read = NO_LINE;      // where the frames arrive: the pty master or the device
    line_handle settings = NO_LINE;  // what the sender configured: the pty slave or the device
    std::string port;                // the path the sender opens
};

// Both return false after one message on standard error.
//
// The receiver keeps a descriptor of the slave open for as long as it runs:
// without it the master reads a hang-up until the sender opens the slave,
// and the slave's settings would reset between two senders.
// Not on Windows, which has no pseudo-terminals.
bool open_pty(line* l);
// Raw 8N1 at baud, modem status ignored. On Windows path is COMn or \\.\COMn.
bool open_device(const char* path, unsigned long baud, line* l);

// Points link_path at target, replacing a symbolic link already there but
// nothing else; false after one message on standard error.
bool make_link(const char* link_path, const std::string& target);
void remove_link(const char* link_path);

// Closes both ends; to the sender on a pty this is an unplugged adapter.
void close_line(line* l);

struct line_state {
    unsigned long speed;
    int csize;           // 5 to 8
    const char* parity;  // "none", "even", "odd", "mark" or "space"
    int stop;            // 1 or 2
    bool raw;            // no processing in any direction, no flow control, CREAD and CLOCAL on
};

bool read_line_state(line_handle handle, line_state* state);

#endif
