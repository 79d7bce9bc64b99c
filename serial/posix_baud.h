// Rates that termios has no Bxxx constant for (128000 and 256000 among the
// presets) need a platform-specific request; each platform has its own file.
#ifndef SERIAL_POSIX_BAUD_H
#define SERIAL_POSIX_BAUD_H

// Called after tcsetattr has applied everything else. 0 when the device now
// runs at exactly baud, -1 when it cannot.
int set_custom_baud(int fd, unsigned long baud);

#endif
