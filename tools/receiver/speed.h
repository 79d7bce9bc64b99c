// The line rate as a plain number, read from and written to a terminal.
// Linux needs termios2 for rates that have no Bxxx constant, and its header
// clashes with <termios.h>, so each platform has a file of its own.
#ifndef RECEIVER_SPEED_H
#define RECEIVER_SPEED_H

// The output rate in bits per second, 0 when it cannot be read.
unsigned long line_speed(int fd);

// Called once everything else about the line is in force; false when the
// device does not run at exactly baud afterwards.
bool set_line_speed(int fd, unsigned long baud);

#endif
