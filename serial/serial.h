#ifndef SERIAL_SERIAL_H
#define SERIAL_SERIAL_H

/* Serial port slots, addressed by index.
 *
 * Slots 0 to 15 stand for COM1 to COM16. Slots 16 to 31 have no preset
 * device: serial_open takes the device path from its text argument.
 *
 * Every operation returns 0 for success and 1 for failure unless noted.
 * Failures of serial_open print their reason on standard output; the
 * other operations print nothing.
 * Only serial_open checks the index; the other operations expect a slot
 * that serial_open opened and that has not been closed since.
 */

#ifdef __cplusplus
extern "C" {
#endif

/* Opens and configures a slot. rate 0 takes the line settings from text
 * ("baud=38400 data=8 parity=N stop=1 dtr=on rts=on"); any other rate must
 * be one of the presets 110 to 1000000 and ignores text as settings. */
int serial_open(int port_index, int rate, const char *text);

/* Writes the low 8 bits of value as one byte; returns once it is written. */
int serial_send_byte(int port_index, int value);

/* Waits without limit for the first byte, then reads until size bytes have
 * come or 1000 ms pass after a byte without the next one. buffer must hold
 * size bytes. The count read; 0 when size is not above 0 or the read fails.
 * A read that fails, or a device that goes away, ends the call at once with
 * what it has read so far. */
int serial_read(int port_index, unsigned char *buffer, int size);

/* The count written, which can be below size (a signal cut the write
 * short), or -1 when the write fails or size is negative. */
int serial_send_buffer(int port_index, const unsigned char *buffer, int size);

/* Sends the bytes of text, without its terminator, one serial_send_byte
 * each; the results of the single writes are not reported. */
void serial_send_text(int port_index, const char *text);

/* 1 while the device asserts the line, else 0; also 0 when the modem
 * status cannot be read. DCD is carrier detect. */
int serial_dcd(int port_index);
int serial_cts(int port_index);
int serial_dsr(int port_index);

/* Switch the line at once and report nothing. */
void serial_set_dtr(int port_index);
void serial_clear_dtr(int port_index);
void serial_set_rts(int port_index);
void serial_clear_rts(int port_index);

/* A pseudo-terminal has no modem lines: its status queries return 0 and
 * the switches leave it as it is. */

void serial_close(int port_index);

#ifdef __cplusplus
}
#endif

#endif
