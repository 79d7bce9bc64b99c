// The Windows backend: kernel32's communications functions on a HANDLE.
//
// Every COM number goes through the \\.\ device namespace: a bare "COM10"
// and above names a file, not a port. Share mode 0 makes a port that another
// program holds fail at once instead of mixing two streams on one line.
//
// BuildCommDCBA fills only the fields its text names and SetCommState then
// applies the whole DCB, so it starts zeroed: flow control stays off and
// fAbortOnError stays clear (set, every write after a line error would fail
// until ClearCommError).
//
// The time-outs do the reading's waiting: a read waits for its first byte
// without limit and ends once a second of silence follows a byte; writes
// have no time-out and block until the driver has the byte.
#include "serial/slots.h"

#include <cstdio>
#include <windows.h>

namespace {

HANDLE handle_of(port_handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

bool backend_preset_name(int slot, char* name, std::size_t size)
{
    int length = std::snprintf(name, size, "\\\\.\\COM%d", slot + 1);
    return length >= 0 && static_cast<std::size_t>(length) < size;
}

open_result backend_open(const char* path, const char* config, port_handle* handle)
{
    HANDLE port = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    *handle = reinterpret_cast<port_handle>(port);
    if (port == INVALID_HANDLE_VALUE)
        return OPEN_FAILED;

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = READ_SILENCE_MS;

    open_result result = OPEN_DONE;
    if (!BuildCommDCBA(config, &dcb))
        result = OPEN_TEXT_UNPARSEABLE;
    else if (!SetCommState(port, &dcb))
        result = OPEN_SETTINGS_REFUSED;
    else if (!SetCommTimeouts(port, &timeouts))
        result = OPEN_TIMEOUTS_REFUSED;
    if (result != OPEN_DONE)
        CloseHandle(port);
    return result;
}

int backend_write(port_handle handle, const unsigned char* bytes, int count)
{
    DWORD written = 0;
    if (!WriteFile(handle_of(handle), bytes, static_cast<DWORD>(count), &written, nullptr))
        return -1;
    return static_cast<int>(written);
}

int backend_read(port_handle handle, unsigned char* bytes, int size)
{
    DWORD count = 0;
    ReadFile(handle_of(handle), bytes, static_cast<DWORD>(size), &count, nullptr);
    return static_cast<int>(count);
}

bool backend_modem_status(port_handle handle, unsigned* status)
{
    DWORD lines = 0;
    if (!GetCommModemStatus(handle_of(handle), &lines))
        return false;
    *status = static_cast<unsigned>(lines);
    return true;
}

void backend_switch_line(port_handle handle, modem_line line, bool on)
{
    DWORD function = line == LINE_DTR ? (on ? SETDTR : CLRDTR) : (on ? SETRTS : CLRRTS);
    EscapeCommFunction(handle_of(handle), function);
}

void backend_close(port_handle handle)
{
    CloseHandle(handle_of(handle));
}
