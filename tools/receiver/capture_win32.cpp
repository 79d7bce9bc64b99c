// ReadFile with timeouts that make every read return at once with whatever
// has come, or after READ_WAIT_MS when nothing has: the limits and Ctrl+C are
// looked at between reads, so neither waits longer than that.
#include "capture.h"

#include <cerrno>
#include <windows.h>

namespace {

constexpr DWORD READ_WAIT_MS = 50;

volatile LONG stop_requested = 0;

BOOL WINAPI note_stop(DWORD)
{
    InterlockedExchange(&stop_requested, 1);
    return TRUE;
}

std::int64_t now_ns()
{
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    // In two parts, so that the product does not overflow after a few days of uptime.
    const std::int64_t c = count.QuadPart;
    return c / frequency * 1000000000 + c % frequency * 1000000000 / frequency;
}

}  // namespace

void stop_capture_on_signals()
{
    SetConsoleCtrlHandler(note_stop, TRUE);
}

capture_end capture(line_handle handle, const capture_limits& limits, received* r,
                    const std::function<void()>& on_first_byte)
{
    HANDLE port = reinterpret_cast<HANDLE>(handle);
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = READ_WAIT_MS;
    if (!SetCommTimeouts(port, &timeouts)) {
        errno = EIO;
        return END_READ_ERROR;
    }

    const std::int64_t start = now_ns();
    for (;;) {
        if (stop_requested != 0)
            return END_INTERRUPTED;
        const capture_wait next = next_wait(limits, *r, start);
        if (next.over || next.until_ns - now_ns() <= 0)
            return next.end_if_silent;

        unsigned char chunk[256];
        const std::size_t want = next_read_size(limits, *r, sizeof chunk);
        DWORD got = 0;
        if (!ReadFile(port, chunk, static_cast<DWORD>(want), &got, nullptr)) {
            errno = EIO;
            return END_READ_ERROR;
        }
        if (got == 0)
            continue;
        if (take_bytes(limits, r, chunk, got, now_ns(), on_first_byte))
            return END_LIMIT;
    }
}
