/*
 * Counts nothing, so stopping gives -1 and starting does nothing.
 */
#include "bench/alloc_count.h"

void alloc_count_start()
{
}

long alloc_count_stop()
{
    return -1;
}
