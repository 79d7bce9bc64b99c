// Counts the heap allocations of the process, the C library's own included,
// between start and stop. Where allocations cannot be seen, stop gives -1.
#ifndef BENCH_ALLOC_COUNT_H
#define BENCH_ALLOC_COUNT_H

void alloc_count_start();
long alloc_count_stop();

#endif
