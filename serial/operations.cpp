// Reading, buffers, texts and the modem lines, the same on every platform:
// the backend only moves bytes, reads the status word and flips a line.
#include "serial/serial.h"
#include "serial/slots.h"

namespace {

// Looks up the slot's handle in port_handles and forwards each call to the backend, adding only
// size checks and the reduction of the status word to a single 0 or 1. The index is used
// unchecked, so serial_open must have succeeded for the slot first.
int status_bit(int port_index, unsigned bit)
{
    unsigned status = 0;
    return backend_modem_status(port_handles[port_index], &status) && (status & bit) != 0 ? 1 : 0;
}

}  // namespace

int serial_read(int port_index, unsigned char* buffer, int size)
{
    // backend_read expects a size above 0, so other sizes are answered here without waiting.
    return size > 0 ? backend_read(port_handles[port_index], buffer, size) : 0;
}

int serial_send_buffer(int port_index, const unsigned char* buffer, int size)
{
    // A negative size must stop here, since the POSIX backend converts the count to an unsigned
    // size. Zero is passed on.
    return size >= 0 ? backend_write(port_handles[port_index], buffer, size) : -1;
}

void serial_send_text(int port_index, const char* text)
{
    // A byte that fails does not stop the loop; the rest are still tried.
    for (; *text != '\0'; ++text)
        serial_send_byte(port_index, static_cast<unsigned char>(*text));
}

int serial_dcd(int port_index)
{
    return status_bit(port_index, MODEM_DCD);
}

int serial_cts(int port_index)
{
    return status_bit(port_index, MODEM_CTS);
}

int serial_dsr(int port_index)
{
    return status_bit(port_index, MODEM_DSR);
}

void serial_set_dtr(int port_index)
{
    backend_switch_line(port_handles[port_index], LINE_DTR, true);
}

void serial_clear_dtr(int port_index)
{
    backend_switch_line(port_handles[port_index], LINE_DTR, false);
}

void serial_set_rts(int port_index)
{
    backend_switch_line(port_handles[port_index], LINE_RTS, true);
}

void serial_clear_rts(int port_index)
{
    backend_switch_line(port_handles[port_index], LINE_RTS, false);
}
