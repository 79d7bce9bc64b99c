// serial_read on a pseudo-terminal pair: it waits without limit for the
// first byte, then returns when the buffer is full or after a second of
// silence, and a device that goes away ends it at once.
#include "serial/serial.h"

#include <gtest/gtest.h>

#include "tests/interrupt.h"
#include "tests/pty_pair.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Sends bytes into one end of a pseudo-terminal pair and times serial_read on the other.
// PendingRead runs the read on its own thread and hands back count, bytes and duration through a
// future; read_now starts one and waits for it. The duration shows which rule ended a read: well
// under a second means a full buffer, a zero size or a lost device, and a second or more means
// silence.
constexpr int PATH_SLOT = 16;

struct read_result {
    int count;
    std::string bytes;
    double seconds;
};

// serial_read on a thread of its own, so that a read that never returns
// fails the test instead of hanging it.
class PendingRead {
public:
    PendingRead(int port_index, int size)
    {
        std::promise<read_result> promise;
        // The future has to be taken before the promise moves into the thread.
        result_ = promise.get_future();
        std::thread reader(
            [port_index, size](std::promise<read_result> done) {
                // The buffer belongs to the thread, and size and index are captured by value,
                // because a stuck read can outlive the PendingRead object.
                std::vector<unsigned char> buffer(static_cast<std::size_t>(size));
                auto start = std::chrono::steady_clock::now();
                int count = serial_read(port_index, buffer.data(), size);
                std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                // A negative count from a failed read becomes an empty string instead of an
                // iterator before the start.
                auto end = buffer.begin() + std::max(count, 0);
                done.set_value({count, std::string(buffer.begin(), end), took.count()});
            },
            std::move(promise));
        // Must come before detach, after which the std::thread no longer refers to the running
        // thread.
        thread_ = reader.native_handle();
        reader.detach();
    }

    bool returned() const { return result_.wait_for(0s) == std::future_status::ready; }
    pthread_t thread() const { return thread_; }

    // Call it once per object: get() empties the future, and waiting on it again is undefined.
    read_result wait()
    {
        if (result_.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "serial_read did not return";
            return {-1, "", 0};
        }
        return result_.get();
    }

private:
    std::future<read_result> result_;
    pthread_t thread_;
};

read_result read_now(int size)
{
    return PendingRead(PATH_SLOT, size).wait();
}

class SerialReadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(serial_open(PATH_SLOT, 38400, pty.path().c_str()), 0); }
    void TearDown() override { serial_close(PATH_SLOT); }
    Pty pty;
};

TEST_F(SerialReadTest, ReturnsAtOnceWhenTheBufferIsFull)
{
    ASSERT_TRUE(pty.send("12345"));
    read_result first = read_now(3);
    EXPECT_EQ(first.bytes, "123");
    EXPECT_LT(first.seconds, 0.5);
    read_result rest = read_now(2);
    EXPECT_EQ(rest.bytes, "45");
    EXPECT_LT(rest.seconds, 0.5);
}

TEST_F(SerialReadTest, ReturnsWhatCameAfterASecondOfSilence)
{
    ASSERT_TRUE(pty.send("ab"));
    read_result got = read_now(64);
    EXPECT_EQ(got.count, 2);
    EXPECT_EQ(got.bytes, "ab");
    // Slightly under one second, to allow for timer tolerance.
    EXPECT_GE(got.seconds, 0.99);
    EXPECT_LT(got.seconds, 3.0);
}

TEST_F(SerialReadTest, TheSilenceCountsFromTheLatestByte)
{
    ASSERT_TRUE(pty.send("ab"));
    PendingRead read(PATH_SLOT, 64);
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(pty.send("c"));
    read_result got = read.wait();
    EXPECT_EQ(got.bytes, "abc");
    // The c arrives at about 0.6 s, so the read should end near 1.6 s. Silence counted from "ab"
    // would end it near 1.0 s with the same bytes, so only the time tells the two apart.
    EXPECT_GE(got.seconds, 1.55);
}

TEST_F(SerialReadTest, WaitsWithoutLimitForTheFirstByte)
{
    PendingRead read(PATH_SLOT, 1);
    // Longer than the one-second silence, which must not count before the first byte.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(read.returned());
    ASSERT_TRUE(pty.send("x"));
    read_result got = read.wait();
    EXPECT_EQ(got.bytes, "x");
    EXPECT_GE(got.seconds, 1.4);
}

TEST_F(SerialReadTest, ASignalDoesNotEndTheWait)
{
    Interrupter interrupter;
    PendingRead read(PATH_SLOT, 1);
    // Gives the thread time to be inside serial_read before the signal comes.
    std::this_thread::sleep_for(200ms);
    Interrupter::interrupt(read.thread());
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(read.returned());
    ASSERT_TRUE(pty.send("x"));
    EXPECT_EQ(read.wait().bytes, "x");
}

TEST_F(SerialReadTest, AReadOfMoreThan255BytesGetsThemAll)
{
    std::string image;
    // Steps of 7 run through all 256 byte values, control characters included, before repeating.
    for (int i = 0; i < 1000; ++i)
        image += static_cast<char>(i * 7);
    ASSERT_TRUE(pty.send(image));
    read_result got = read_now(1000);
    EXPECT_EQ(got.count, 1000);
    EXPECT_EQ(got.bytes, image);
    EXPECT_LT(got.seconds, 0.9);
}

TEST_F(SerialReadTest, ASizeOfZeroReadsNothing)
{
    ASSERT_TRUE(pty.send("z"));
    read_result none = read_now(0);
    EXPECT_EQ(none.count, 0);
    EXPECT_LT(none.seconds, 0.5);
    // The byte is still there, so the empty read consumed nothing.
    EXPECT_EQ(read_now(1).bytes, "z");
}

TEST_F(SerialReadTest, AVanishedDeviceEndsTheReadAtOnce)
{
    pty.close_master();
    read_result got = read_now(64);
    EXPECT_EQ(got.count, 0);
    EXPECT_LT(got.seconds, 0.5);
}

TEST_F(SerialReadTest, ADeviceVanishingDuringTheSilenceKeepsWhatCame)
{
    ASSERT_TRUE(pty.send("ab"));
    PendingRead read(PATH_SLOT, 64);
    std::this_thread::sleep_for(300ms);
    pty.close_master();
    read_result got = read.wait();
    EXPECT_EQ(got.bytes, "ab");
    // Below the second of silence, so the loss of the device ended the read.
    EXPECT_LT(got.seconds, 0.9);
}

}  // namespace
