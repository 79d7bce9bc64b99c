/* A program of its own, in C, that uses the serial library as any other
 * program would: only serial/serial.h and libserial.a, and nothing of its
 * platform, so that the one source is built and run natively and for
 * Windows under Wine.
 *
 *     consumer PORT [SIZE...]
 *
 * It opens slot 16 on the device path PORT and plays the computer's end of
 * the line; a test plays the device at the other end and judges:
 *
 * 1. It sends the byte A, an empty text, the text "text" and the buffer
 *    00 0A FF, and prints what serial_send_byte and serial_send_buffer
 *    returned ("byte 0 buffer 3").
 * 2. For each SIZE it sends '>', calls serial_read for SIZE bytes, prints
 *    "read SIZE: COUNT" and sends the COUNT bytes back as they came.
 * 3. It prints what the status queries return ("cts 0 dsr 0 dcd 0"),
 *    switches DTR and RTS off and on again and sends B.
 *
 * Exits with 0 when the port opened, else with 1 (2 for a bad command line). */
#include "serial/serial.h"

#include <stdio.h>
#include <stdlib.h>

#define SLOT 16

static unsigned char in[4096];

int main(int argc, char **argv)
{
    static const unsigned char buffer[] = {0x00, 0x0A, 0xFF};
    int i;
    int sent;

    if (argc < 2) {
        puts("use: consumer PORT [SIZE...]");
        return 2;
    }
    for (i = 2; i < argc; ++i)
        if (atoi(argv[i]) < 1 || atoi(argv[i]) > (int)sizeof in) {
            printf("consumer: a size is 1 to %d, not %s\n", (int)sizeof in, argv[i]);
            return 2;
        }
    if (serial_open(SLOT, 38400, argv[1]) != 0)
        return 1;

    sent = serial_send_byte(SLOT, 'A');
    serial_send_text(SLOT, "");
    serial_send_text(SLOT, "text");
    printf("byte %d buffer %d\n", sent, serial_send_buffer(SLOT, buffer, 3));
    fflush(stdout);

    for (i = 2; i < argc; ++i) {
        int size = atoi(argv[i]);
        int count;
        serial_send_byte(SLOT, '>');
        count = serial_read(SLOT, in, size);
        printf("read %d: %d\n", size, count);
        fflush(stdout);
        serial_send_buffer(SLOT, in, count);
    }

    printf("cts %d dsr %d dcd %d\n", serial_cts(SLOT), serial_dsr(SLOT), serial_dcd(SLOT));
    fflush(stdout);
    serial_clear_dtr(SLOT);
    serial_clear_rts(SLOT);
    serial_set_dtr(SLOT);
    serial_set_rts(SLOT);
    serial_send_byte(SLOT, 'B');
    serial_close(SLOT);
    return 0;
}
