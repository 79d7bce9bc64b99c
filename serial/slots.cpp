// Slot bookkeeping and the checks of serial_open, the same on every platform.
#include "serial/serial.h"
#include "serial/slots.h"

#include <cstdio>
#include <cstring>

// Keeps each slot's device path and native handle, and opens a slot in a fixed order: index, name,
// rate, settings text, then the backend. A check that fails prints its message and returns before
// any device is opened. The handle stored by backend_open is what sending, closing and the other
// operations later pass to the backend. port_config is shared by all slots and matters only during
// an open.
char port_names[PORT_SLOT_COUNT][PORT_NAME_SIZE];
port_handle port_handles[PORT_SLOT_COUNT];
char port_config[PORT_CONFIG_SIZE];

namespace {

constexpr int PRESET_RATES[] = {110,   300,   600,    1200,   2400,   4800,   9600,    19200,
                                38400, 57600, 115200, 128000, 256000, 500000, 1000000};

bool is_preset_rate(int rate)
{
    // Applies only to a nonzero rate argument; a baud= in the settings text is not held to this
    // list.
    for (int preset : PRESET_RATES)
        if (rate == preset)
            return true;
    return false;
}

// Copies text with its terminator; false, leaving destination untouched, when it does not fit.
bool copy_bounded(char* destination, std::size_t size, const char* text)
{
    std::size_t length = std::strlen(text);
    // size includes the terminator: with 64, a text of 63 characters fits and one of 64 does not.
    if (length >= size)
        return false;
    std::memcpy(destination, text, length + 1);
    return true;
}

bool choose_name(int port_index, const char* text)
{
    char* name = port_names[port_index];
    bool fits = port_index < PRESET_PORT_COUNT ? backend_preset_name(port_index, name, PORT_NAME_SIZE)
                                               : copy_bounded(name, PORT_NAME_SIZE, text);
    if (!fits)
        std::printf("Comport name too long (at most %u characters)\n", unsigned(PORT_NAME_SIZE - 1));
    return fits;
}

bool choose_config(int rate, const char* text)
{
    if (rate != 0) {
        // The longest preset, 1000000, makes 49 characters, so the text fits. Naming stop=1
        // matters for 110 baud, which line_settings_parse would otherwise give two stop bits.
        std::snprintf(port_config, PORT_CONFIG_SIZE, "baud=%d data=8 parity=N stop=1 dtr=on rts=on", rate);
        return true;
    }
    if (copy_bounded(port_config, PORT_CONFIG_SIZE, text))
        return true;
    std::printf("Comport settings too long (at most %u characters)\n", unsigned(PORT_CONFIG_SIZE - 1));
    return false;
}

}  // namespace

int serial_open(int port_index, int rate, const char* text)
{
    if (port_index < 0 || port_index >= PORT_SLOT_COUNT) {
        std::printf("Illegal comport number %i\n", port_index);
        return 1;
    }
    if (!choose_name(port_index, text))
        return 1;
    // Must precede choose_config, which formats any nonzero rate without checking it.
    if (rate != 0 && !is_preset_rate(rate)) {
        std::printf("Invalid baudrate\n");
        return 1;
    }
    if (!choose_config(rate, text))
        return 1;

    switch (backend_open(port_names[port_index], port_config, &port_handles[port_index])) {
    case OPEN_DONE:
        return 0;
    case OPEN_FAILED:
        std::printf("Unable to open comport %s\n", port_names[port_index]);
        return 1;
    case OPEN_TEXT_UNPARSEABLE:
        std::printf("Unable to set comport dcb settings\n");
        return 1;
    case OPEN_SETTINGS_REFUSED:
        std::printf("Unable to set comport cfg settings\n");
        return 1;
    case OPEN_TIMEOUTS_REFUSED:
        std::printf("Unable to set comport time-out settings\n");
        return 1;
    }
    return 1;
}

int serial_send_byte(int port_index, int value)
{
    // Values outside a byte wrap: 300 is sent as 44 and -1 as 255.
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    return backend_write(port_handles[port_index], &byte, 1) == 1 ? 0 : 1;
}

void serial_close(int port_index)
{
    backend_close(port_handles[port_index]);
}
