// Platforms without a way to ask for a rate outside the Bxxx list.
#include "serial/posix_baud.h"

int set_custom_baud(int, unsigned long)
{
    return -1;
}
