// Reads back the rate a line runs at, including rates termios has no Bxxx
// constant for; kept apart because the header it needs clashes with <termios.h>.
#ifndef TESTS_PTY_SPEED_H
#define TESTS_PTY_SPEED_H

unsigned long line_speed(int fd);

#endif
