#include "serial/posix_wait.h"

#include <poll.h>

int wait_readable(int fd, int timeout_ms)
{
    // POLLHUP, POLLERR and POLLNVAL are reported whether asked for or not.
    pollfd watched{fd, POLLIN, 0};
    return poll(&watched, 1, timeout_ms);
}
