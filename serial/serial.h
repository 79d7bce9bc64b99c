#ifndef SERIAL_SERIAL_H
#define SERIAL_SERIAL_H

/* Serial port slots, addressed by index.
 *
 * Slots 0 to 15 stand for COM1 to COM16. Slots 16 to 31 have no preset
 * device: serial_open takes the device path from its text argument.
 *
 * Every operation returns 0 for success and 1 for failure unless noted.
 * Failures of serial_open print their reason on standard output.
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

void serial_close(int port_index);

#ifdef __cplusplus
}
#endif

#endif
