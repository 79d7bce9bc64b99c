// The status queries and the DTR/RTS switches. A pseudo-terminal has no
// modem lines, so this program defines its own ioctl: for the descriptor of
// the open slot it answers the modem requests itself and records them;
// every other call goes on to the C library's.
#include "serial/serial.h"
#include "serial/slots.h"

#include <gtest/gtest.h>

#include "tests/pty_pair.h"

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <vector>

namespace {

struct modem_request {
    unsigned long request;
    int lines;

    bool operator==(const modem_request& other) const { return request == other.request && lines == other.lines; }
};

struct fake_device {
    int fd = -1;                 // the descriptor whose modem requests are answered here
    int status = 0;              // what TIOCMGET reports
    bool status_fails = false;   // TIOCMGET fails, after scribbling on the word as a driver might
    std::vector<modem_request> requests;
};

fake_device device;

bool is_modem_request(unsigned long request)
{
    return request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC;
}

}  // namespace

// Every request the module makes passes one pointer or nothing.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);

    if (fd != device.fd || !is_modem_request(request)) {
        using ioctl_function = int (*)(int, unsigned long, ...);
        static auto real = reinterpret_cast<ioctl_function>(dlsym(RTLD_NEXT, "ioctl"));
        return real(fd, request, argument);
    }
    int* lines = static_cast<int*>(argument);
    if (request != TIOCMGET) {
        device.requests.push_back({request, *lines});
        return 0;
    }
    device.requests.push_back({request, 0});
    if (device.status_fails) {
        *lines = ~0;
        errno = EIO;
        return -1;
    }
    *lines = device.status;
    return 0;
}

namespace {

constexpr int PATH_SLOT = 16;

class SerialModemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(serial_open(PATH_SLOT, 38400, pty.path().c_str()), 0); }
    void TearDown() override
    {
        device = fake_device{};
        serial_close(PATH_SLOT);
    }
    void fake_the_slot() { device.fd = static_cast<int>(port_handles[PATH_SLOT]); }
    Pty pty;
};

TEST_F(SerialModemTest, EachQueryFollowsItsOwnLineWhateverTheOthersDo)
{
    const int all_lines[] = {TIOCM_LE,  TIOCM_DTR, TIOCM_RTS, TIOCM_ST, TIOCM_SR,
                             TIOCM_CTS, TIOCM_CAR, TIOCM_RNG, TIOCM_DSR};
    constexpr int COMBINATIONS = 1 << (sizeof all_lines / sizeof all_lines[0]);
    fake_the_slot();
    for (int combination = 0; combination < COMBINATIONS; ++combination) {
        device.status = 0;
        for (int i = 0; (combination >> i) != 0; ++i)
            if ((combination >> i) & 1)
                device.status |= all_lines[i];
        SCOPED_TRACE(::testing::Message() << "TIOCMGET word 0x" << std::hex << device.status);
        EXPECT_EQ(serial_cts(PATH_SLOT), (device.status & TIOCM_CTS) != 0 ? 1 : 0);
        EXPECT_EQ(serial_dsr(PATH_SLOT), (device.status & TIOCM_DSR) != 0 ? 1 : 0);
        EXPECT_EQ(serial_dcd(PATH_SLOT), (device.status & TIOCM_CAR) != 0 ? 1 : 0);
    }
    // The word is read afresh for every query.
    EXPECT_EQ(device.requests.size(), 3u * COMBINATIONS);
}

TEST_F(SerialModemTest, QueriesAreZeroWhenTheStatusCannotBeRead)
{
    fake_the_slot();
    device.status_fails = true;
    EXPECT_EQ(serial_cts(PATH_SLOT), 0);
    EXPECT_EQ(serial_dsr(PATH_SLOT), 0);
    EXPECT_EQ(serial_dcd(PATH_SLOT), 0);
}

struct switch_case {
    const char* name;
    void (*operation)(int);
    unsigned long request;
    int line;
};

void PrintTo(const switch_case& c, std::ostream* out)
{
    *out << c.name;
}

class SerialSwitchTest : public SerialModemTest, public ::testing::WithParamInterface<switch_case> {
};

TEST_P(SerialSwitchTest, IssuesOneRequestForItsLine)
{
    const switch_case& c = GetParam();
    fake_the_slot();
    c.operation(PATH_SLOT);
    EXPECT_EQ(device.requests, (std::vector<modem_request>{{c.request, c.line}}));
}

INSTANTIATE_TEST_SUITE_P(Switches, SerialSwitchTest,
                         ::testing::Values(switch_case{"set_dtr", serial_set_dtr, TIOCMBIS, TIOCM_DTR},
                                           switch_case{"clear_dtr", serial_clear_dtr, TIOCMBIC, TIOCM_DTR},
                                           switch_case{"set_rts", serial_set_rts, TIOCMBIS, TIOCM_RTS},
                                           switch_case{"clear_rts", serial_clear_rts, TIOCMBIC, TIOCM_RTS}));

// The real pseudo-terminal, whose driver refuses every modem request.
TEST_F(SerialModemTest, APseudoTerminalReportsNoLinesAndIgnoresTheSwitches)
{
    EXPECT_EQ(serial_cts(PATH_SLOT), 0);
    EXPECT_EQ(serial_dsr(PATH_SLOT), 0);
    EXPECT_EQ(serial_dcd(PATH_SLOT), 0);
    serial_clear_dtr(PATH_SLOT);
    serial_clear_rts(PATH_SLOT);
    serial_set_dtr(PATH_SLOT);
    serial_set_rts(PATH_SLOT);
    EXPECT_EQ(serial_send_byte(PATH_SLOT, 'k'), 0);
    EXPECT_EQ(pty.receive(), "k");
}

}  // namespace
