// A pseudo-terminal pair for tests of the serial module: the module opens
// the slave by its path, the test plays the device at the master.
#ifndef TESTS_PTY_PAIR_H
#define TESTS_PTY_PAIR_H

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>

// The test keeps a descriptor of the slave open as well so the master does
// not hang up before the module opens the slave. Neither end passes to a
// program the test starts: a copy of the master there would keep the line
// up after close_master().
class Pty {
public:
    Pty()
    {
        char name[128];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0 && fcntl(master_, F_SETFD, FD_CLOEXEC) == 0 &&
            fcntl(slave_, F_SETFD, FD_CLOEXEC) == 0)
            path_ = name;
    }
    ~Pty()
    {
        close_master();
        if (slave_ >= 0)
            close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& path() const { return path_; }
    int master() const { return master_; }
    int slave() const { return slave_; }

    // A faithful unplug: the slave's reads and writes fail with EIO.
    void close_master()
    {
        if (master_ >= 0)
            close(master_);
        master_ = -1;
    }

    bool send(const std::string& bytes) const
    {
        return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Whatever arrives within the time limit.
    std::string receive(int timeout_ms = 1000) const
    {
        std::string bytes;
        pollfd ready{master_, POLLIN, 0};
        while (poll(&ready, 1, timeout_ms) == 1 && (ready.revents & POLLIN)) {
            char chunk[256];
            ssize_t count = read(master_, chunk, sizeof chunk);
            if (count <= 0)
                break;
            bytes.append(chunk, static_cast<std::size_t>(count));
            timeout_ms = 50;
        }
        return bytes;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

#endif
