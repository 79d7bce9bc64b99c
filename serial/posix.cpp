// The POSIX backend: termios on a file descriptor.
//
// COMn (slot n-1) opens the path in the environment variable COMn when it
// is set, else /dev/ttyS<n-1>, so scripts can name a USB adapter or a
// pseudo-terminal without renaming devices.
//
// The line is made fully raw: a 0x0A in an image must leave as 0x0A, and
// bytes coming back must not be echoed, translated or taken as XON/XOFF.
// HUPCL stays on so DTR and RTS drop at close, as they do on Windows.
#include "serial/line_settings.h"
#include "serial/posix_baud.h"
#include "serial/slots.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct standard_rate {
    unsigned long baud;
    speed_t speed;
};

const standard_rate standard_rates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},         {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
};

const standard_rate* find_standard_rate(unsigned long baud)
{
    for (const standard_rate& rate : standard_rates)
        if (rate.baud == baud)
            return &rate;
    return nullptr;
}

// flock keeps out programs that honour advisory locks (other serial tools);
// TIOCEXCL makes the kernel refuse any further open, except by root.
bool take_exclusive_use(int fd)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0 && ioctl(fd, TIOCEXCL) == 0;
}

void release(int fd)
{
    ioctl(fd, TIOCNXCL);
    close(fd);
}

bool set_parity(char parity, tcflag_t* cflag)
{
    switch (parity) {
    case 'N':
        return true;
    case 'E':
        *cflag |= PARENB;
        return true;
    case 'O':
        *cflag |= PARENB | PARODD;
        return true;
#ifdef CMSPAR
    case 'M':
        *cflag |= PARENB | PARODD | CMSPAR;
        return true;
    case 'S':
        *cflag |= PARENB | CMSPAR;
        return true;
#endif
    default:
        return false;
    }
}

bool set_frame(const line_settings& s, tcflag_t* cflag)
{
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    if (s.data_bits < 5 || s.data_bits > 8 || s.stop_half_bits == 3)
        return false;
    *cflag |= sizes[s.data_bits - 5];
    if (s.stop_half_bits == 4)
        *cflag |= CSTOPB;
    return set_parity(s.parity, cflag);
}

// termios has one switch for RTS/CTS flow control in both directions and
// none for DSR/DTR flow control or RTS toggling.
bool can_honour_flow_control(const line_settings& s)
{
    bool rts_handshake = s.rts == SWITCH_HANDSHAKE;
    return s.cts_output == rts_handshake && !s.dsr_output && !s.dsr_input && s.dtr != SWITCH_HANDSHAKE &&
           s.rts != SWITCH_TOGGLE;
}

tcflag_t relevant_cflag(tcflag_t cflag)
{
    tcflag_t mask = CSIZE | CSTOPB | PARENB | PARODD | CLOCAL | CREAD | CRTSCTS;
#ifdef CMSPAR
    mask |= CMSPAR;
#endif
    return cflag & mask;
}

// tcsetattr succeeds when any part of a request took, so what matters is
// read back.
bool apply_line(int fd, const line_settings& s)
{
    if (s.baud == 0 || !can_honour_flow_control(s))
        return false;
    termios tio;
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                          IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR | OCRNL);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~relevant_cflag(~tcflag_t{0});
    tio.c_cflag |= CLOCAL | CREAD | HUPCL;
    if (!set_frame(s, &tio.c_cflag))
        return false;
    if (s.xon_xoff)
        tio.c_iflag |= IXON | IXOFF;
    if (s.cts_output)
        tio.c_cflag |= CRTSCTS;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    const standard_rate* rate = find_standard_rate(s.baud);
    speed_t speed = rate != nullptr ? rate->speed : B38400;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)
        return false;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return false;

    termios applied;
    if (tcgetattr(fd, &applied) != 0 || relevant_cflag(applied.c_cflag) != relevant_cflag(tio.c_cflag) ||
        applied.c_iflag != tio.c_iflag || applied.c_oflag != tio.c_oflag || applied.c_lflag != tio.c_lflag)
        return false;
    if (rate == nullptr)
        return set_custom_baud(fd, s.baud) == 0;
    return cfgetospeed(&applied) == speed;
}

// Pseudo-terminals have no modem lines and refuse these requests with
// EINVAL (Linux) or ENOTTY (macOS); they must still be usable.
bool switch_line(int fd, int line, bool on)
{
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0)
        return true;
    return errno == EINVAL || errno == ENOTTY;
}

bool apply_switch(int fd, int line, line_switch state)
{
    return state == SWITCH_HANDSHAKE || switch_line(fd, line, state == SWITCH_ON);
}

// The TIOCMGET bits the module reports, and the MODEM_* bits they become.
struct status_line {
    int tiocm;
    unsigned modem;
};

const status_line status_lines[] = {{TIOCM_CTS, MODEM_CTS}, {TIOCM_DSR, MODEM_DSR}, {TIOCM_CAR, MODEM_DCD}};

// A program started with a standard stream closed would get that stream's
// number for the port, and its console output would go down the line into
// the device. The port always takes a number above them.
int above_standard_streams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

// Opening without O_NONBLOCK could wait for carrier; writes must block.
bool make_blocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

bool backend_preset_name(int slot, char* name, std::size_t size)
{
    char variable[16];
    std::snprintf(variable, sizeof variable, "COM%d", slot + 1);
    const char* mapped = std::getenv(variable);
    int length = mapped != nullptr && *mapped != '\0' ? std::snprintf(name, size, "%s", mapped)
                                                      : std::snprintf(name, size, "/dev/ttyS%d", slot);
    return length >= 0 && static_cast<std::size_t>(length) < size;
}

open_result backend_open(const char* path, const char* config, port_handle* handle)
{
    int fd = above_standard_streams(open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    *handle = fd;
    if (fd < 0)
        return OPEN_FAILED;
    // TIOCEXCL belongs to the terminal, not to this descriptor: a refused
    // open must not clear it for the user who holds the port.
    if (!take_exclusive_use(fd)) {
        close(fd);
        return OPEN_FAILED;
    }
    line_settings settings;
    open_result result = OPEN_DONE;
    if (!line_settings_parse(config, &settings))
        result = OPEN_TEXT_UNPARSEABLE;
    else if (!apply_line(fd, settings) || !apply_switch(fd, TIOCM_DTR, settings.dtr) ||
             !apply_switch(fd, TIOCM_RTS, settings.rts))
        result = OPEN_SETTINGS_REFUSED;
    else if (!make_blocking(fd))
        result = OPEN_TIMEOUTS_REFUSED;
    if (result != OPEN_DONE)
        release(fd);
    return result;
}

int backend_write(port_handle handle, const unsigned char* bytes, int count)
{
    ssize_t written;
    do
        written = write(static_cast<int>(handle), bytes, static_cast<std::size_t>(count));
    while (written < 0 && errno == EINTR);
    return written < 0 ? -1 : static_cast<int>(written);
}

bool backend_modem_status(port_handle handle, unsigned* status)
{
    int lines = 0;
    if (ioctl(static_cast<int>(handle), TIOCMGET, &lines) != 0)
        return false;
    *status = 0;
    for (const status_line& line : status_lines)
        if ((lines & line.tiocm) != 0)
            *status |= line.modem;
    return true;
}

void backend_switch_line(port_handle handle, modem_line line, bool on)
{
    switch_line(static_cast<int>(handle), line == LINE_DTR ? TIOCM_DTR : TIOCM_RTS, on);
}

void backend_close(port_handle handle)
{
    release(static_cast<int>(handle));
}
