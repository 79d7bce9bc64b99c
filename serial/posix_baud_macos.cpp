// IOSSIOSPEED sets any rate, but every later tcsetattr resets it, so it is
// issued last.
#include "serial/posix_baud.h"

#include <IOKit/serial/ioss.h>
#include <sys/ioctl.h>

int set_custom_baud(int fd, unsigned long baud)
{
    speed_t speed = static_cast<speed_t>(baud);
    return ioctl(fd, IOSSIOSPEED, &speed) == 0 ? 0 : -1;
}
