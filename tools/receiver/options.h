// The receiver's command line.
#ifndef RECEIVER_OPTIONS_H
#define RECEIVER_OPTIONS_H

#include <cstddef>

struct options {
    bool pty = false;
    const char* device = nullptr;
    const char* link = nullptr;
    unsigned long baud = 38400;
    const char* image = nullptr;
    unsigned char mode = '0';
    std::size_t frames = 0;  // 0: as many as the image makes, else until idle
    long idle_ms = 2000;
    long wait_ms = 60000;
    std::size_t hangup_after = 0;
    const char* out = nullptr;
    const char* log = nullptr;
};

// False after the problem and the usage text on standard error.
bool parse_options(int argc, char** argv, options* o);

#endif
