// serial_open, serial_send_byte and serial_close on real pseudo-terminals:
// what reaches the line, and every failure's message and result.
#include "serial/serial.h"

#include <gtest/gtest.h>

#include "tests/pty_pair.h"
#include "tests/pty_speed.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Opens ports with serial_open and checks the result from the far end of a pseudo-terminal pair:
// the termios settings, the speed and the bytes that arrive. The rate decides how the text is
// read: with rate 0 it holds the line settings, and with a preset rate in a path slot it is the
// device path. Slot 2 finds its device through the COM3 variable or falls back to /dev/ttyS2.
// Tests that open a port close its slot again, because an open port refuses a second open.
const char UPLOAD_SETTINGS[] = "baud=38400 data=8 parity=N stop=1 dtr=on rts=on";
constexpr int PATH_SLOT = 16;

struct call_result {
    int result;
    std::string out;
};

// The capture starts just before the call and ends just after it, so out holds only what
// serial_open printed, and an empty string means it was silent.
call_result open_slot(int port_index, int rate, const char* text)
{
    ::testing::internal::CaptureStdout();
    int result = serial_open(port_index, rate, text);
    return {result, ::testing::internal::GetCapturedStdout()};
}

termios settings_of(const Pty& pty)
{
    // On Linux, tcgetattr on the master reports the settings of the slave side, which is the side
    // serial_open configured. Should the call fail, the zeroed struct has no CS8 and
    // expect_upload_line fails.
    termios tio{};
    tcgetattr(pty.master(), &tio);
    return tio;
}

// What a port must look like after the upload's open: 8N1, fully raw, no
// flow control, receiver on, modem status ignored.
void expect_upload_line(const termios& tio)
{
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // With any of these left on, binary data would change on its way in: ICRNL turns 0x0D into
    // 0x0A, ISTRIP clears the top bit, and IXON swallows 0x11 and 0x13.
    EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | INPCK), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
}

class SerialOpenTest : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT, so a COM3 set by one test never reaches the next.
    void TearDown() override { unsetenv("COM3"); }
    Pty pty;
};

TEST_F(SerialOpenTest, OpensAPathSlotWithTheCallersSettingsSilently)
{
    ASSERT_FALSE(pty.path().empty());
    call_result opened = open_slot(PATH_SLOT, 38400, pty.path().c_str());
    ASSERT_EQ(opened.result, 0) << opened.out;
    EXPECT_EQ(opened.out, "");
    expect_upload_line(settings_of(pty));
    EXPECT_EQ(line_speed(pty.master()), 38400u);
    serial_close(PATH_SLOT);
}

TEST_F(SerialOpenTest, ComPortSlotOpensThePathItsEnvironmentVariableNames)
{
    setenv("COM3", pty.path().c_str(), 1);
    // Slot indexes count from zero, so 2 is COM3. The rate of 0 leaves the speed to the baud=38400
    // in the text.
    call_result opened = open_slot(2, 0, UPLOAD_SETTINGS);
    ASSERT_EQ(opened.result, 0) << opened.out;
    expect_upload_line(settings_of(pty));
    EXPECT_EQ(line_speed(pty.master()), 38400u);
    serial_close(2);
}

TEST_F(SerialOpenTest, EveryPresetRateReachesTheLine)
{
    // Linux has no B constant for 128000 or 256000, so speeds are compared as plain numbers.
    for (int rate : {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 128000, 256000, 500000,
                     1000000}) {
        call_result opened = open_slot(PATH_SLOT, rate, pty.path().c_str());
        ASSERT_EQ(opened.result, 0) << rate << ": " << opened.out;
        EXPECT_EQ(line_speed(pty.master()), static_cast<unsigned long>(rate));
        expect_upload_line(settings_of(pty));
        // Without this close the next round would be refused, as the device would still be in use.
        serial_close(PATH_SLOT);
    }
}

TEST_F(SerialOpenTest, BytesGoOutUntranslated)
{
    ASSERT_EQ(open_slot(PATH_SLOT, 38400, pty.path().c_str()).result, 0);
    // Only the low eight bits go out, so 0x1FF and -1 both arrive as 0xFF. The others are bytes a
    // terminal in its usual mode may translate or act on.
    for (int value : {0x0A, 0x0D, 0x11, 0x13, 0x00, 0x7F, 0x1FF, -1})
        EXPECT_EQ(serial_send_byte(PATH_SLOT, value), 0);
    // The length is given because the fifth byte is NUL, where a string built from the bare
    // literal would end.
    EXPECT_EQ(pty.receive(), std::string("\x0A\x0D\x11\x13\x00\x7F\xFF\xFF", 8));
    serial_close(PATH_SLOT);
}

TEST_F(SerialOpenTest, WriteToAVanishedPortFails)
{
    ASSERT_EQ(open_slot(PATH_SLOT, 38400, pty.path().c_str()).result, 0);
    pty.close_master();
    EXPECT_EQ(serial_send_byte(PATH_SLOT, 0x55), 1);
    serial_close(PATH_SLOT);
}

TEST_F(SerialOpenTest, APortInUseIsRefusedAndReleasedByItsUser)
{
    ASSERT_EQ(open_slot(PATH_SLOT, 38400, pty.path().c_str()).result, 0);
    // A different slot on the same device, so the refusal comes from the port being held and not
    // from the slot being occupied.
    call_result second = open_slot(PATH_SLOT + 1, 38400, pty.path().c_str());
    EXPECT_EQ(second.result, 1);
    EXPECT_EQ(second.out, "Unable to open comport " + pty.path() + "\n");
    serial_close(PATH_SLOT);
    call_result after_close = open_slot(PATH_SLOT + 1, 38400, pty.path().c_str());
    EXPECT_EQ(after_close.result, 0) << after_close.out;
    serial_close(PATH_SLOT + 1);
}

// Refused because another user holds the port, an open must not take that
// user's exclusive use away on its way out (root gets past TIOCEXCL and
// meets the lock).
TEST_F(SerialOpenTest, ARefusedOpenLeavesTheOwnersExclusiveUse)
{
    ASSERT_EQ(open_slot(PATH_SLOT, 38400, pty.path().c_str()).result, 0);
    ASSERT_EQ(open_slot(PATH_SLOT + 1, 38400, pty.path().c_str()).result, 1);
    int exclusive = 0;
    // Asks through the pair's own slave descriptor, since a new open could itself be refused. The
    // flag starts at 0, so a nonzero value can only come from the terminal.
    ASSERT_EQ(ioctl(pty.slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_NE(exclusive, 0);
    serial_close(PATH_SLOT);
}

TEST_F(SerialOpenTest, APortLockedByAnotherProgramIsRefused)
{
    int holder = open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // flock locks belong to the open file description, so this one conflicts with serial_open's
    // descriptor even within one process and can play the other program.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    call_result opened = open_slot(PATH_SLOT, 38400, pty.path().c_str());
    EXPECT_EQ(opened.result, 1);
    EXPECT_EQ(opened.out, "Unable to open comport " + pty.path() + "\n");
    close(holder);
}

struct failure_case {
    const char* name;
    int port_index;
    int rate;
    std::string text;  // "<pty>" stands for the pair's device path
    std::string config;  // the settings for COM3 when set
    std::string message;
};

void PrintTo(const failure_case& c, std::ostream* out)
{
    *out << c.name;
}

class SerialOpenFailureTest : public SerialOpenTest, public ::testing::WithParamInterface<failure_case> {
protected:
    // The parameters are built before any pair exists, so the device path is put in here, at run
    // time. The 5 is the length of the marker; text without a marker comes back unchanged.
    std::string expand(std::string text) const
    {
        std::size_t at = text.find("<pty>");
        return at == std::string::npos ? text : text.replace(at, 5, pty.path());
    }
};

// After every failure the port must be free again for the next run.
TEST_P(SerialOpenFailureTest, PrintsItsReasonAndLeavesNothingOpen)
{
    const failure_case& c = GetParam();
    setenv("COM3", pty.path().c_str(), 1);
    std::string text = expand(c.text);
    call_result opened = open_slot(c.port_index, c.rate, text.c_str());
    EXPECT_EQ(opened.result, 1);
    EXPECT_EQ(opened.out, expand(c.message));

    // Opens the same pair again: a descriptor, lock or exclusive flag left behind by the failed
    // open would make this one fail.
    call_result next = open_slot(PATH_SLOT, 38400, pty.path().c_str());
    EXPECT_EQ(next.result, 0) << next.out;
    serial_close(PATH_SLOT);
}

const std::string LONG_TEXT(300, 'x');

// The messages tell the stages apart. Text that cannot be parsed, such as baud=fast, gives the dcb
// message; text that parses but lacks a rate or data bits, or asks for 1.5 stop bits or a DTR
// handshake, gives the cfg message. /dev/null exists but is no terminal, so it reads like a
// missing device. The long path has 5 + 300 = 305 characters against a limit of 255, and the long
// settings text has 64, one over its limit.
INSTANTIATE_TEST_SUITE_P(
    Failures, SerialOpenFailureTest,
    ::testing::Values(
        failure_case{"index_32", 32, 38400, "<pty>", "", "Illegal comport number 32\n"},
        failure_case{"index_minus_1", -1, 38400, "<pty>", "", "Illegal comport number -1\n"},
        failure_case{"rate_14400", 2, 14400, UPLOAD_SETTINGS, "", "Invalid baudrate\n"},
        failure_case{"missing_device", PATH_SLOT, 38400, "/dev/zavarer-no-such-port", "",
                     "Unable to open comport /dev/zavarer-no-such-port\n"},
        failure_case{"not_a_serial_device", PATH_SLOT, 38400, "/dev/null", "", "Unable to open comport /dev/null\n"},
        failure_case{"unparseable_text", 2, 0, "baud=fast data=8", "", "Unable to set comport dcb settings\n"},
        failure_case{"path_read_as_settings", PATH_SLOT, 0, "<pty>", "", "Unable to set comport dcb settings\n"},
        failure_case{"no_rate", 2, 0, "data=8 parity=N stop=1", "", "Unable to set comport cfg settings\n"},
        failure_case{"no_data_bits", 2, 0, "baud=38400 parity=N", "", "Unable to set comport cfg settings\n"},
        failure_case{"one_and_a_half_stop_bits", 2, 0, "baud=38400 data=8 stop=1.5", "",
                     "Unable to set comport cfg settings\n"},
        failure_case{"dtr_handshake", 2, 0, "baud=38400 data=8 dtr=hs", "", "Unable to set comport cfg settings\n"},
        failure_case{"name_too_long", PATH_SLOT, 38400, "/dev/" + LONG_TEXT, "",
                     "Comport name too long (at most 255 characters)\n"},
        failure_case{"settings_too_long", 2, 0, "baud=38400 data=8 parity=N stop=1 dtr=on rts=on xon=off odsr=off", "",
                     "Comport settings too long (at most 63 characters)\n"}));

TEST_F(SerialOpenTest, ComPortSlotWithoutItsVariableOpensTheMatchingTtyS)
{
    unsetenv("COM3");
    // The expected message needs the device to be absent; where it exists, the open could succeed
    // or touch real hardware.
    if (access("/dev/ttyS2", F_OK) == 0)
        GTEST_SKIP() << "this machine has a /dev/ttyS2";
    call_result opened = open_slot(2, 38400, "");
    EXPECT_EQ(opened.result, 1);
    EXPECT_EQ(opened.out, "Unable to open comport /dev/ttyS2\n");
}

}  // namespace
