// The kernel fills c_ospeed for every rate, Bxxx or not, so termios2 alone
// both reads any rate and sets any rate the driver can make (BOTHER).
#include "speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

unsigned long line_speed(int fd)
{
    struct termios2 tio;
    return ioctl(fd, TCGETS2, &tio) == 0 ? tio.c_ospeed : 0;
}

bool set_line_speed(int fd, unsigned long baud)
{
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    return ioctl(fd, TCSETS2, &tio) == 0 && line_speed(fd) == baud;
}
