// The slot tables shared by every serial operation, and the seam to the
// one platform backend that the build links in.
#ifndef SERIAL_SLOTS_H
#define SERIAL_SLOTS_H

#include <cstddef>
#include <cstdint>

constexpr int PORT_SLOT_COUNT = 32;
constexpr int PRESET_PORT_COUNT = 16;
constexpr std::size_t PORT_CONFIG_SIZE = 64;
#ifdef _WIN32
constexpr std::size_t PORT_NAME_SIZE = 10;  // "\\.\COM16" and its terminator
#else
constexpr std::size_t PORT_NAME_SIZE = 256;  // real device paths, /dev/serial/by-id/... included
#endif

// A HANDLE on Windows, a file descriptor on POSIX.
using port_handle = std::intptr_t;

extern char port_names[PORT_SLOT_COUNT][PORT_NAME_SIZE];
extern port_handle port_handles[PORT_SLOT_COUNT];
extern char port_config[PORT_CONFIG_SIZE];

// What went wrong in backend_open; each has its own message in serial_open.
enum open_result {
    OPEN_DONE,
    OPEN_FAILED,            // absent, busy, not a serial device, no permission
    OPEN_TEXT_UNPARSEABLE,  // the line settings text is not valid syntax
    OPEN_SETTINGS_REFUSED,  // the device does not take the settings
    OPEN_TIMEOUTS_REFUSED,  // the read and write behaviour cannot be set
};

// Writes the device path of preset slot 0..15 into name; false when it does not fit.
bool backend_preset_name(int slot, char* name, std::size_t size);

// Opens path and puts the line settings of config in force. *handle always
// receives what the platform open returned; on any failure nothing stays open.
open_result backend_open(const char* path, const char* config, port_handle* handle);

// Blocks until the bytes are written; the count written, or -1 on failure.
// A write cut short (by a signal, say) reports the part that went out.
int backend_write(port_handle handle, const unsigned char* bytes, int count);

// How long a read waits for the next byte once one has come.
constexpr int READ_SILENCE_MS = 1000;

// Called with size above 0. Waits without limit for the first byte, then
// reads until size bytes have come or READ_SILENCE_MS pass after a chunk
// without the next one; the count read. A failing read and a device that is
// gone return at once with the count so far, without retrying.
int backend_read(port_handle handle, unsigned char* bytes, int size);

// The bits of the modem status word, numbered as Windows' MS_*_ON bits so
// its word passes through unchanged.
constexpr unsigned MODEM_CTS = 0x10;
constexpr unsigned MODEM_DSR = 0x20;
constexpr unsigned MODEM_DCD = 0x80;

// Reads the device's status lines afresh into *status as MODEM_* bits;
// false, *status untouched, when they cannot be read.
bool backend_modem_status(port_handle handle, unsigned* status);

enum modem_line { LINE_DTR, LINE_RTS };

// Asserts (on) or drops a line at once. A device without modem lines, such
// as a pseudo-terminal, ignores the request.
void backend_switch_line(port_handle handle, modem_line line, bool on);

void backend_close(port_handle handle);

#endif
