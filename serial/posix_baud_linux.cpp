// termios2 with BOTHER takes any rate the driver can make. <asm/termbits.h>
// redefines struct termios, so this file must never see <termios.h>.
#include "serial/posix_baud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

int set_custom_baud(int fd, unsigned long baud)
{
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return -1;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    if (ioctl(fd, TCSETS2, &tio) != 0 || ioctl(fd, TCGETS2, &tio) != 0)
        return -1;
    return tio.c_ospeed == baud ? 0 : -1;
}
