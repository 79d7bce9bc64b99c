// macOS: poll() does not work on devices (it reports POLLNVAL for a tty),
// so the wait uses select(), which cannot watch descriptors from
// FD_SETSIZE (1024) on.
#include "serial/posix_wait.h"

#include <cerrno>
#include <sys/select.h>

int wait_readable(int fd, int timeout_ms)
{
    if (fd < 0 || fd >= FD_SETSIZE) {
        errno = EBADF;
        return -1;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval limit;
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_usec = static_cast<decltype(limit.tv_usec)>(timeout_ms % 1000 * 1000);
    return select(fd + 1, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit);
}
