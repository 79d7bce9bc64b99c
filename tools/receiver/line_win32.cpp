// A COM port, opened for this program alone. Windows has no pseudo-terminals,
// so the receiver there checks a real line: two ports joined by a null-modem
// cable, or the device's own port on another machine.
#include "line.h"

#include <cstdio>
#include <windows.h>

namespace {

bool not_on_windows(const char* what)
{
    std::fprintf(stderr, "zavarer-receiver: %s is not available on Windows; use --device COMn\n", what);
    return false;
}

// Prints the thread's last error, so it has to run before another system call replaces it.
bool fail(const char* what, const std::string& path)
{
    std::fprintf(stderr, "zavarer-receiver: %s %s: error %lu\n", what, path.c_str(), GetLastError());
    return false;
}

HANDLE handle_of(line_handle h)
{
    return reinterpret_cast<HANDLE>(h);
}

const char* parity_of(BYTE parity)
{
    switch (parity) {
    case NOPARITY:
        return "none";
    case ODDPARITY:
        return "odd";
    case EVENPARITY:
        return "even";
    case MARKPARITY:
        return "mark";
    // Takes SPACEPARITY, the one standard value without a case above.
    default:
        return "space";
    }
}

// DTR and RTS may be steadily on or off and still count as raw; their handshake modes do not.
bool is_raw(const DCB& dcb)
{
    return dcb.fBinary && !dcb.fOutxCtsFlow && !dcb.fOutxDsrFlow && !dcb.fOutX && !dcb.fInX &&
           dcb.fDtrControl != DTR_CONTROL_HANDSHAKE && dcb.fRtsControl != RTS_CONTROL_HANDSHAKE;
}

}  // namespace

bool open_pty(line*)
{
    return not_on_windows("--pty");
}

bool open_device(const char* path, unsigned long baud, line* l)
{
    // COM10 and above open only by their \\.\ name, and that works for every port.
    const std::string name = path[0] == '\\' ? std::string(path) : "\\\\.\\" + std::string(path);
    // Share mode 0 keeps others from opening the port meanwhile. Without the overlapped flag,
    // reads on this handle are synchronous and end by the port's timeouts.
    HANDLE port = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return fail("cannot open", name);
    DCB dcb{};
    // GetCommState expects the structure's size to be filled in beforehand.
    dcb.DCBlength = sizeof dcb;
    bool done = GetCommState(port, &dcb) != 0;
    if (done) {
        // Only the fields set here change; the others, such as the XON and XOFF characters, go
        // back as they were read.
        dcb.BaudRate = static_cast<DWORD>(baud);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        // DTR and RTS are held on without handshake, which also satisfies is_raw.
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        // The state is read back and its rate compared, so a rate that was accepted but not kept
        // counts as a failure.
        done = SetCommState(port, &dcb) != 0 && GetCommState(port, &dcb) != 0 && dcb.BaudRate == baud;
    }
    if (!done) {
        // Reported before CloseHandle, which could replace the last error.
        fail("cannot set raw 8N1 at the given rate on", name);
        CloseHandle(port);
        return false;
    }
    l->read = reinterpret_cast<line_handle>(port);
    // Both fields share one handle, which is why close_line closes only read.
    l->settings = l->read;
    // Keeps the name as the caller gave it, without the prefix added for opening.
    l->port = path;
    return true;
}

bool make_link(const char*, const std::string&)
{
    return not_on_windows("--link");
}

// make_link creates nothing here, so there is nothing to remove.
void remove_link(const char*) {}

void close_line(line* l)
{
    if (l->read != NO_LINE)
        CloseHandle(handle_of(l->read));
    // Resetting the fields makes a second call do nothing.
    l->read = NO_LINE;
    l->settings = NO_LINE;
}

bool read_line_state(line_handle h, line_state* state)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_of(h), &dcb))
        return false;
    state->speed = dcb.BaudRate;
    state->csize = dcb.ByteSize;
    state->parity = parity_of(dcb.Parity);
    state->stop = dcb.StopBits == ONESTOPBIT ? 1 : 2;  // 1.5 counts as 2
    state->raw = is_raw(dcb);
    return true;
}
