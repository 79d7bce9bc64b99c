// Reads on POSIX. VMIN and VTIME cannot say "wait for the first byte, then
// stop after a second of silence" for more than 255 bytes, so the line runs
// with both at 0 (a read returns what is there, at once) and the waiting
// happens here, on a deadline of the monotonic clock that each chunk moves.
#include "serial/posix_wait.h"
#include "serial/slots.h"

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <unistd.h>

namespace {

constexpr long long NANOSECONDS_PER_MS = 1000000;

long long monotonic_ns()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 * NANOSECONDS_PER_MS + now.tv_nsec;
}

// Rounded up, so the silence is never cut short.
int milliseconds_until(long long deadline_ns)
{
    long long left = deadline_ns - monotonic_ns();
    return left <= 0 ? 0 : static_cast<int>((left + NANOSECONDS_PER_MS - 1) / NANOSECONDS_PER_MS);
}

}  // namespace

int backend_read(port_handle handle, unsigned char* bytes, int size)
{
    const int fd = static_cast<int>(handle);
    int count = 0;
    long long deadline_ns = 0;
    while (count < size) {
        int timeout_ms = count == 0 ? -1 : milliseconds_until(deadline_ns);
        if (timeout_ms == 0)
            break;
        int ready = wait_readable(fd, timeout_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;  // the clock, not the wait, says whether the silence is over
        ssize_t got = read(fd, bytes + count, static_cast<std::size_t>(size - count));
        if (got < 0 && errno == EINTR)
            continue;
        // Readable yet empty, or EIO: the device is gone and waiting would spin.
        if (got <= 0)
            break;
        count += static_cast<int>(got);
        deadline_ns = monotonic_ns() + READ_SILENCE_MS * NANOSECONDS_PER_MS;
    }
    return count;
}
