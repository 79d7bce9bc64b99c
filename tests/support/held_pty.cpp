/*
 * Opens a pty pair and holds the slave by lock or exclusive mode until destruction; path_ is set
 * only once the hold has succeeded.
 */
#include "tests/support/held_pty.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace test_support {

held_pty::held_pty(hold how) : how_(how)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname(master_) == nullptr)
        return;
    std::string path = ptsname(master_);
    slave_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        return;
    bool held = how_ == hold::advisory_lock ? flock(slave_, LOCK_EX | LOCK_NB) == 0 : ioctl(slave_, TIOCEXCL) == 0;
    if (held)
        path_ = path;
}

held_pty::~held_pty()
{
    // Exclusive mode belongs to the terminal, not to this descriptor, so it is lifted while slave_
    // is still open.
    if (slave_ >= 0 && how_ == hold::exclusive_use)
        ioctl(slave_, TIOCNXCL);
    for (int fd : {slave_, master_})
        if (fd >= 0)
            close(fd);
}

}  // namespace test_support
