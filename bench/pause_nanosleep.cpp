// The benchmark's baseline pause: a plain relative sleep, the first thing
// anyone would write.
#include "uploader/pause.h"

#include <cerrno>
#include <ctime>

void pause_ms(unsigned milliseconds)
{
    timespec left = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
