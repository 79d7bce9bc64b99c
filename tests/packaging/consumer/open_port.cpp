// Opens the device path given as the first argument at 9600 baud, in slot
// 16, the first that takes its path from the caller; exit status 0 when the
// port opened.
#include "serial/serial.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (serial_open(16, 9600, argv[1]) != 0)
        return 1;
    serial_close(16);
    return 0;
}
