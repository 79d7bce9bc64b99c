// serial_send_text and serial_send_buffer on a pseudo-terminal pair: what
// reaches the far end, and what a failed or interrupted write reports.
#include "serial/serial.h"

#include <gtest/gtest.h>

#include "tests/interrupt.h"
#include "tests/pty_pair.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int PATH_SLOT = 16;

class SerialSendTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(serial_open(PATH_SLOT, 38400, pty.path().c_str()), 0); }
    void TearDown() override { serial_close(PATH_SLOT); }
    Pty pty;
};

TEST_F(SerialSendTest, BytesTextsAndBuffersArriveInOrder)
{
    std::vector<unsigned char> buffer;
    for (int i = 0; i < 300; ++i)
        buffer.push_back(static_cast<unsigned char>(i));

    EXPECT_EQ(serial_send_byte(PATH_SLOT, 'A'), 0);
    serial_send_text(PATH_SLOT, "ok\r\n");
    serial_send_text(PATH_SLOT, "");
    EXPECT_EQ(serial_send_buffer(PATH_SLOT, buffer.data(), 300), 300);
    EXPECT_EQ(serial_send_buffer(PATH_SLOT, buffer.data(), 0), 0);
    serial_send_text(PATH_SLOT, "\xFF\x80");

    std::string expected = "Aok\r\n" + std::string(buffer.begin(), buffer.end()) + "\xFF\x80";
    EXPECT_EQ(pty.receive(), expected);
}

TEST_F(SerialSendTest, ABufferWriteToAVanishedPortFails)
{
    pty.close_master();
    const unsigned char bytes[] = {1, 2, 3};
    EXPECT_EQ(serial_send_buffer(PATH_SLOT, bytes, 3), -1);
}

// Nobody reads the far end, so the write blocks once the pair's buffers are
// full; a signal then cuts it short.
TEST_F(SerialSendTest, AnInterruptedBufferWriteReportsThePartThatWentOut)
{
    Interrupter interrupter;
    std::vector<unsigned char> buffer(1 << 20, 0x5A);
    std::atomic<int> written{-2};
    std::thread writer([&] { written = serial_send_buffer(PATH_SLOT, buffer.data(), int(buffer.size())); });
    std::this_thread::sleep_for(300ms);
    Interrupter::interrupt(writer.native_handle());
    for (int waited = 0; written == -2 && waited < 5000; waited += 10)
        std::this_thread::sleep_for(10ms);
    bool returned = written != -2;
    std::string arrived = pty.receive();
    if (!returned)
        pty.close_master();  // the write fails at once and the thread ends
    writer.join();

    ASSERT_TRUE(returned) << "the write went on after the signal";
    EXPECT_GT(written, 0);
    EXPECT_LT(written, int(buffer.size()));
    EXPECT_EQ(arrived, std::string(static_cast<std::size_t>(written.load()), '\x5A'));
}

}  // namespace
