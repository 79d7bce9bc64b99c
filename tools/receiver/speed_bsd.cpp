// On macOS and the BSDs speed_t is the rate itself, so the standard calls
// read and set any rate the driver accepts.
#include "speed.h"

#include <termios.h>

unsigned long line_speed(int fd)
{
    termios tio;
    return tcgetattr(fd, &tio) == 0 ? static_cast<unsigned long>(cfgetospeed(&tio)) : 0;
}

bool set_line_speed(int fd, unsigned long baud)
{
    termios tio;
    return tcgetattr(fd, &tio) == 0 && cfsetspeed(&tio, static_cast<speed_t>(baud)) == 0 &&
           tcsetattr(fd, TCSANOW, &tio) == 0 && line_speed(fd) == baud;
}
