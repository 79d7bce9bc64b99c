/*
 * Opens the receiving end of a line on POSIX, as a new pseudo-terminal pair or as a serial device
 * in raw mode, and reads back the settings in force. The two open functions fill the line only
 * after every step has worked and close what they opened otherwise, so the caller owns descriptors
 * only after true. A pty has separate descriptors for reading and settings, a device has one for
 * both, and close_line handles either case.
 */
#include "line.h"

#include "speed.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Mark and space parity exist on Linux only.
#ifdef CMSPAR
constexpr tcflag_t MARK_OR_SPACE = CMSPAR;
#else
// Zero makes the mark or space test in parity_of false for any cflag.
constexpr tcflag_t MARK_OR_SPACE = 0;
#endif

// Reads errno, so it has to run before any cleanup that could change it.
bool fail(const char* what, const char* path)
{
    std::fprintf(stderr, "zavarer-receiver: %s %s: %s\n", what, path, std::strerror(errno));
    return false;
}

const char* parity_of(tcflag_t cflag)
{
    if ((cflag & PARENB) == 0)
        return "none";
    if ((cflag & MARK_OR_SPACE) != 0)
        return (cflag & PARODD) != 0 ? "mark" : "space";
    return (cflag & PARODD) != 0 ? "odd" : "even";
}

int csize_of(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

bool is_raw(const termios& tio)
{
    const tcflag_t input = ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP;
    const tcflag_t local = ICANON | ECHO | ISIG | IEXTEN;
    // Both of these bits must be set, while a single bit from the other masks is enough to rule
    // out raw.
    const tcflag_t on = CREAD | CLOCAL;
    return (tio.c_iflag & input) == 0 && (tio.c_oflag & (OPOST | ONLCR)) == 0 && (tio.c_lflag & local) == 0 &&
           (tio.c_cflag & CRTSCTS) == 0 && (tio.c_cflag & on) == on;
}

}  // namespace

bool open_pty(line* l)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return fail("cannot create", "a pseudo-terminal");
    const char* slave_path = nullptr;
    // The slave can be opened only once it is granted and unlocked; || stops at the first step
    // that fails.
    if (grantpt(master) != 0 || unlockpt(master) != 0 || (slave_path = ptsname(master)) == nullptr) {
        fail("cannot set up", "a pseudo-terminal");
        close(master);
        return false;
    }
    int slave = open(slave_path, O_RDWR | O_NOCTTY);
    // Only the master is made non-blocking. A failed open skips fcntl, so slave may be negative in
    // the cleanup.
    if (slave < 0 || fcntl(master, F_SETFL, O_NONBLOCK) != 0) {
        fail("cannot open", slave_path);
        if (slave >= 0)
            close(slave);
        close(master);
        return false;
    }
    l->read = master;
    l->settings = slave;
    l->port = slave_path;
    return true;
}

bool open_device(const char* path, unsigned long baud, line* l)
{
    // O_NONBLOCK keeps open from waiting for a carrier, as CLOCAL is set only later; O_NOCTTY
    // keeps the device from becoming the controlling terminal.
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fail("cannot open", path);
    termios tio;
    bool done = tcgetattr(fd, &tio) == 0;
    if (done) {
        cfmakeraw(&tio);  // leaves ONLCR, IXOFF and IXANY as they were
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        tio.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL);
        // CSIZE covers several bits, so it is cleared before CS8 goes in.
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CREAD | CLOCAL;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        done = tcsetattr(fd, TCSANOW, &tio) == 0;
    }
    // The speed comes after tcsetattr because tio still holds the one the device had before.
    if (!done || !set_line_speed(fd, baud)) {
        fail("cannot set raw 8N1 at the given rate on", path);
        close(fd);
        return false;
    }
    l->read = fd;
    l->settings = fd;
    l->port = path;
    return true;
}

bool make_link(const char* link_path, const std::string& target)
{
    struct stat existing;
    // lstat looks at the link itself, so a link whose target is gone is found and replaced too.
    if (lstat(link_path, &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            std::fprintf(stderr, "zavarer-receiver: %s exists and is not a symbolic link\n", link_path);
            return false;
        }
        if (unlink(link_path) != 0)
            return fail("cannot replace", link_path);
    }
    return symlink(target.c_str(), link_path) == 0 || fail("cannot make", link_path);
}

void remove_link(const char* link_path)
{
    unlink(link_path);
}

void close_line(line* l)
{
    // A device has the same descriptor in both fields, and it must be closed only once.
    if (l->settings != NO_LINE && l->settings != l->read)
        close(static_cast<int>(l->settings));
    if (l->read != NO_LINE)
        close(static_cast<int>(l->read));
    // With both fields reset, a second call closes nothing.
    l->read = NO_LINE;
    l->settings = NO_LINE;
}

bool read_line_state(line_handle handle, line_state* state)
{
    const int fd = static_cast<int>(handle);
    termios tio;
    if (tcgetattr(fd, &tio) != 0)
        return false;
    state->speed = line_speed(fd);
    state->csize = csize_of(tio.c_cflag);
    state->parity = parity_of(tio.c_cflag);
    state->stop = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
    state->raw = is_raw(tio);
    return true;
}
