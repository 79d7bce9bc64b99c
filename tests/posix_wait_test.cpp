// wait_readable, built once with poll and once with select (the macOS
// variant), on a pseudo-terminal pair.
#include "serial/posix_wait.h"

#include <gtest/gtest.h>

#include "tests/pty_pair.h"

#include <chrono>
#include <fcntl.h>
#include <termios.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The slave is made raw, so a single byte is readable without a line end,
// and non-blocking, so no read in the test can hang.
class WaitReadableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        termios tio;
        ASSERT_EQ(tcgetattr(pty.slave(), &tio), 0);
        cfmakeraw(&tio);
        ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &tio), 0);
        ASSERT_EQ(fcntl(pty.slave(), F_SETFL, O_NONBLOCK), 0);
    }
    Pty pty;
};

TEST_F(WaitReadableTest, AWaitingByteOrAHangUpEndsTheWaitAtOnce)
{
    int fd = pty.slave();
    ASSERT_TRUE(pty.send("x"));
    EXPECT_EQ(wait_readable(fd, 5000), 1);
    char byte;
    ASSERT_EQ(read(fd, &byte, 1), 1);

    pty.close_master();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_readable(fd, 5000), 1);
    EXPECT_LT(seconds_since(start), 1.0);
}

TEST_F(WaitReadableTest, SilenceEndsTheWaitWhenTheTimeIsUp)
{
    int fd = pty.slave();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_readable(fd, 1200), 0);
    EXPECT_GE(seconds_since(start), 1.19);
    EXPECT_LT(seconds_since(start), 3.0);
}

TEST_F(WaitReadableTest, WaitsWithoutLimitUntilAByteComes)
{
    int fd = pty.slave();
    std::thread device([this] {
        std::this_thread::sleep_for(300ms);
        pty.send("x");
    });
    EXPECT_EQ(wait_readable(fd, -1), 1);
    device.join();
}

// poll reports POLLNVAL, select fails with EBADF: either way no waiting.
TEST_F(WaitReadableTest, AClosedDescriptorEndsTheWaitAtOnce)
{
    int fd = dup(pty.slave());
    close(fd);
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(wait_readable(fd, 5000), 0);
    EXPECT_LT(seconds_since(start), 1.0);
}

}  // namespace
