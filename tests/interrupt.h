// SIGUSR1 with a handler that does nothing and without SA_RESTART, so that
// a thread blocked in a system call gets EINTR or a short count, as it
// would in a program that handles signals.
#ifndef TESTS_INTERRUPT_H
#define TESTS_INTERRUPT_H

#include <pthread.h>
#include <signal.h>

class Interrupter {
public:
    Interrupter()
    {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &previous_);
    }
    ~Interrupter() { sigaction(SIGUSR1, &previous_, nullptr); }
    Interrupter(const Interrupter&) = delete;
    Interrupter& operator=(const Interrupter&) = delete;

    static void interrupt(pthread_t thread) { pthread_kill(thread, SIGUSR1); }

private:
    struct sigaction previous_;
};

#endif
