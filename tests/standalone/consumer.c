/* A program of its own, in C, that uses the serial library as any other
 * program would: only serial/serial.h and libserial.a. It plays the device
 * at the master of a pseudo-terminal pair and opens the slave by its path.
 * Prints what went wrong and exits with 1, or exits with 0. */
#define _XOPEN_SOURCE 600

#include "serial/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define SLOT 16

static int failures;

static void check(int ok, const char *what)
{
    if (!ok) {
        printf("consumer: %s\n", what);
        ++failures;
    }
}

/* Whatever the master gets within a second, at most size bytes. */
static int receive(int master, char *bytes, int size)
{
    int count = 0;
    struct pollfd ready;
    ready.fd = master;
    ready.events = POLLIN;
    while (count < size && poll(&ready, 1, 1000) == 1 && (ready.revents & POLLIN)) {
        ssize_t got = read(master, bytes + count, (size_t)(size - count));
        if (got <= 0)
            break;
        count += (int)got;
    }
    return count;
}

/* serial_read, and how long it took. */
static int timed_read(unsigned char *buffer, int size, double *seconds)
{
    struct timespec start, end;
    int count;
    clock_gettime(CLOCK_MONOTONIC, &start);
    count = serial_read(SLOT, buffer, size);
    clock_gettime(CLOCK_MONOTONIC, &end);
    *seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    return count;
}

int main(void)
{
    static const unsigned char buffer[] = {0x00, 0x0A, 0xFF};
    unsigned char in[64];
    char out[16];
    double seconds;
    int master;

    alarm(30); /* a call that never returns ends the run instead of hanging it */
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == NULL) {
        puts("consumer: no pseudo-terminal");
        return 1;
    }
    if (serial_open(SLOT, 38400, ptsname(master)) != 0) {
        puts("consumer: serial_open failed");
        return 1;
    }

    check(serial_send_byte(SLOT, 'A') == 0, "serial_send_byte failed");
    serial_send_text(SLOT, "text");
    check(serial_send_buffer(SLOT, buffer, 3) == 3, "serial_send_buffer did not write 3 bytes");
    check(receive(master, out, sizeof out) == 8 && memcmp(out, "Atext\x00\x0A\xFF", 8) == 0,
          "the far end did not get the byte, the text and the buffer");

    check(write(master, "xyz", 3) == 3, "the far end could not send");
    check(timed_read(in, 2, &seconds) == 2 && seconds < 0.5 && memcmp(in, "xy", 2) == 0,
          "a read of 2 with 3 waiting did not return them at once");
    check(timed_read(in, 64, &seconds) == 1 && in[0] == 'z' && seconds >= 0.99 && seconds < 3.0,
          "a read of 64 with 1 waiting did not end after a second of silence");
    printf("consumer: the read of 64 with 1 waiting took %.3f s\n", seconds);

    check(serial_cts(SLOT) == 0 && serial_dsr(SLOT) == 0 && serial_dcd(SLOT) == 0,
          "a pseudo-terminal reported a status line");
    serial_clear_dtr(SLOT);
    serial_clear_rts(SLOT);
    serial_set_dtr(SLOT);
    serial_set_rts(SLOT);
    check(serial_send_byte(SLOT, 'B') == 0 && receive(master, out, 1) == 1 && out[0] == 'B',
          "the line did not work after the switches");

    serial_close(SLOT);
    close(master);
    if (failures == 0)
        puts("consumer: every call behaved");
    return failures == 0 ? 0 : 1;
}
