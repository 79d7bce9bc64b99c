// Waiting for a descriptor to have something to read, with the system call
// that works on serial devices of the platform.
#ifndef SERIAL_POSIX_WAIT_H
#define SERIAL_POSIX_WAIT_H

// Waits at most timeout_ms, or without limit when it is -1, until fd can be
// read or reports a hang-up or an error (the read then tells which).
// 1 when it can, 0 when the time ran out, -1 with errno set on failure,
// EINTR included. A closed descriptor gives 1 or -1, never a wait.
int wait_readable(int fd, int timeout_ms);

#endif
