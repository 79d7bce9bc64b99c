// The receiving end of the line: a pseudo-terminal pair or a real serial
// device, and the settings that the far end put on it.
#ifndef RECEIVER_LINE_H
#define RECEIVER_LINE_H

#include <string>

struct line {
    int read_fd = -1;      // where the frames arrive: the pty master or the device
    int settings_fd = -1;  // what the sender configured: the pty slave or the device
    std::string port;      // the path the sender opens
};

// Both return false after one message on standard error.
//
// The receiver keeps a descriptor of the slave open for as long as it runs:
// without it the master reads a hang-up until the sender opens the slave,
// and the slave's settings would reset between two senders.
bool open_pty(line* l);
// Raw 8N1 at baud, modem status ignored.
bool open_device(const char* path, unsigned long baud, line* l);

// Points link_path at target, replacing a symbolic link already there but
// nothing else; false after one message on standard error.
bool make_link(const char* link_path, const std::string& target);

// Closes both descriptors; to the sender on a pty this is an unplugged adapter.
void close_line(line* l);

struct line_state {
    unsigned long speed;
    int csize;           // 5 to 8
    const char* parity;  // "none", "even", "odd", "mark" or "space"
    int stop;            // 1 or 2
    bool raw;            // no processing in any direction, no flow control, CREAD and CLOCAL on
};

bool read_line_state(int fd, line_state* state);

#endif
