/*
 * Asks the kernel for a line's output rate; 0 means failure.
 */
#include "tests/pty_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

unsigned long line_speed(int fd)
{
    struct termios2 tio;
    return ioctl(fd, TCGETS2, &tio) == 0 ? tio.c_ospeed : 0;
}
