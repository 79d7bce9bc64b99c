// Zavarer.exe under Wine, driven from Linux: COMn is a link in the Wine
// prefix to a pseudo-terminal, and the receiver on its far end checks every
// byte, the line settings and the pacing. Run by the Windows build's tests,
// which say where Zavarer.exe and its Wine prefix are (ZAVARER_EXE,
// ZAVARER_WINEPREFIX).
#include "tests/support/child.h"
#include "tests/support/held_pty.h"
#include "tests/support/pause_checks.h"
#include "tests/support/receiver_log.h"
#include "tests/support/receiver_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::receiver_session;
using test_support::run_result;
using test_support::temp_dir;

constexpr auto UPLOAD_BOUND = 60s;   // a 1000-byte upload takes about 5.5 s under Wine
constexpr auto FAILURE_BOUND = 30s;  // a run that fails before or during its first frames
constexpr auto RECEIVER_BOUND = 10s;

const std::string BANNER = "Kolv uploader pogram (c) the Zavarer developers\nVersion 1.5\n";
const std::string UPLOAD_SETTINGS = "baud=38400 data=8 parity=N stop=1 dtr=on rts=on";

// Console output through a pipe gets \r\n line ends under Wine; a lone \r
// (the progress line's) stays.
std::string with_line_feeds_only(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result += text[i];
    return result;
}

// Every byte value; 7 is odd, so \n, \r, XON, XOFF, 0x00 and 0xFF all come in the first frames.
std::string every_byte_value(std::size_t length)
{
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i)
        bytes += static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

// The name a Windows program gives a Linux file: Z: is /.
std::string windows_path(const std::string& path)
{
    std::string name = "Z:" + path;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

std::string com_line(int number)
{
    return "COM port COM" + std::to_string(number) + " with " + UPLOAD_SETTINGS + "\n";
}

std::string loaded_line(const std::string& mode, const std::string& image, std::size_t length)
{
    return "BIN file [" + mode + "] " + image + " loaded (" + std::to_string(length) + " bytes)\n";
}

class WineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* exe = std::getenv("ZAVARER_EXE");
        const char* prefix = std::getenv("ZAVARER_WINEPREFIX");
        if (exe == nullptr || prefix == nullptr)
            GTEST_SKIP() << "ZAVARER_EXE and ZAVARER_WINEPREFIX name the Windows build to test";
        exe_ = exe;
        prefix_ = prefix;
        ASSERT_FALSE(dir.path().empty());
    }

    std::string com_link(int number) const { return prefix_ + "/dosdevices/com" + std::to_string(number); }

    run_result zavarer(const std::vector<std::string>& arguments, std::chrono::milliseconds bound) const
    {
        test_support::spawn_options options;
        options.argv = {ZAVARER_WINE_RUN, prefix_, exe_};
        options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
        run_result r = test_support::run(options, bound);
        r.out = with_line_feeds_only(r.out);
        r.err = with_line_feeds_only(r.err);
        return r;
    }

    temp_dir dir;
    std::string exe_;
    std::string prefix_;
};

// --- Uploads that go through -------------------------------------------------

struct upload_case {
    const char* name;
    int port;
    const char* mode;
    std::size_t length;
};

void PrintTo(const upload_case& c, std::ostream* out)
{
    *out << c.name;
}

class WineUpload : public WineTest, public ::testing::WithParamInterface<upload_case> {
protected:
    std::size_t frames() const { return (GetParam().length + 127) / 128; }

    receiver_session receiver;
};

TEST_P(WineUpload, ArrivesByteExactOnA38400EightNoneOneLineWithNominalPauses)
{
    const upload_case& c = GetParam();
    const std::string image = dir.write_file("image.bin", every_byte_value(c.length));
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(receiver.start(ZAVARER_RECEIVER_PATH, com_link(c.port),
                               {"--image", image, "--mode", c.mode, "--wait", "30000", "--log", dir.file("bytes.log")}))
        << receiver.error();
    const std::string shown_image = windows_path(image);
    run_result r = zavarer({std::to_string(c.port), c.mode, shown_image}, UPLOAD_BOUND);
    ASSERT_TRUE(receiver.finish(RECEIVER_BOUND)) << receiver.error();

    EXPECT_FALSE(r.status.timed_out);
    EXPECT_EQ(r.status.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::string head = BANNER + com_line(c.port) + loaded_line(c.mode, shown_image, c.length);
    EXPECT_EQ(r.out.compare(0, head.size(), head), 0) << r.out;
    const std::string redraw = std::string("\rUploading (") + c.mode + "): [";
    std::size_t redraws = 0;
    for (std::size_t at = r.out.find(redraw); at != std::string::npos; at = r.out.find(redraw, at + 1))
        ++redraws;
    EXPECT_EQ(redraws, frames()) << r.out;
    const std::string tail = "|] 100%\nDone\n";
    EXPECT_TRUE(r.out.size() >= tail.size() && r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0)
        << r.out;

    EXPECT_EQ(receiver.status().code, 0);
    EXPECT_EQ(receiver.value("verify"), "ok") << receiver.transcript();
    EXPECT_EQ(receiver.value("frames"), std::to_string(frames()));
    // Wine leaves ONLCR set, to no effect with OPOST clear (the receiver
    // counts that as not raw); that nothing was translated shows in verify.
    EXPECT_EQ(receiver.value("settings").rfind("speed=38400 csize=8 parity=none stop=1 ", 0), 0u)
        << receiver.value("settings");

    // Generous: the receiver sees every byte a little late and now and then
    // one by several milliseconds, so each kind of pause is judged by its
    // median over three frames or more, and the whole by how far the bytes
    // ever ran ahead of the nominal schedule. A 1 ms pause that took a whole
    // 15.6 ms timer tick would make a frame about 2.6 s long instead of 638 ms.
    test_support::expect_median_pauses(receiver, {{"after mode", 5, 3, 3},
                                                  {"after block", 6, 3, 3},
                                                  {"before data", 1, 0.1, 1},
                                                  {"after frame", 500, 3, 20}});
    std::vector<test_support::logged_byte> log = test_support::read_receiver_log(dir.file("bytes.log"));
    ASSERT_EQ(log.size(), frames() * 130);
    EXPECT_LE(test_support::max_lead_ms(log), 100) << receiver.transcript();
    const double frame_ms = static_cast<double>(log[(frames() - 1) * 130].microseconds - log[0].microseconds) /
                            1000.0 / static_cast<double>(frames() - 1);
    EXPECT_LT(frame_ms, 1000) << "the average frame, from mode byte to mode byte";
}

const upload_case UPLOADS[] = {
    {"Com3ThousandBytesMode0", 3, "0", 1000},  // eight frames, the last one padded
    {"Com12OneByteIntoTheThirdFrameMode2", 12, "2", 257},  // a COM number above 9
};

INSTANTIATE_TEST_SUITE_P(Images, WineUpload, ::testing::ValuesIn(UPLOADS),
                         [](const ::testing::TestParamInfo<upload_case>& param_info) { return param_info.param.name; });

// --- Ports that cannot be used -----------------------------------------------

TEST_F(WineTest, MissingOrBusyPortIsNamedAfterLoadingAndEndsWithStatus3)
{
    test_support::held_pty busy(test_support::hold::exclusive_use);
    ASSERT_FALSE(busy.path().empty());
    std::remove(com_link(4).c_str());
    ASSERT_EQ(symlink(busy.path().c_str(), com_link(4).c_str()), 0);
    std::remove(com_link(9).c_str());
    const std::string image = windows_path(dir.write_file("image.bin", every_byte_value(10)));

    for (const char* port : {"9", "4"}) {
        SCOPED_TRACE(port);
        run_result r = zavarer({port, "0", image}, FAILURE_BOUND);
        EXPECT_FALSE(r.status.timed_out);
        EXPECT_EQ(r.status.code, 3);
        EXPECT_EQ(r.out, BANNER + com_line(std::atoi(port)) + loaded_line("0", image, 10) +
                             "Unable to open comport \\\\.\\COM" + port + "\n");
        EXPECT_EQ(r.err, "ERROR: Somthing wrong with COM-port\n");
    }
    std::remove(com_link(4).c_str());
}

TEST_F(WineTest, UnpluggedDuringUploadEndsWithStatus3AndHowFarItGot)
{
    const std::string image = dir.write_file("image.bin", every_byte_value(1000));
    receiver_session receiver;
    ASSERT_TRUE(receiver.start(ZAVARER_RECEIVER_PATH, com_link(5), {"--hangup-after", "300", "--wait", "30000"}))
        << receiver.error();
    run_result r = zavarer({"5", "0", windows_path(image)}, FAILURE_BOUND);
    ASSERT_TRUE(receiver.finish(RECEIVER_BOUND)) << receiver.error();

    EXPECT_EQ(receiver.value("end"), "hang-up after 300 bytes") << receiver.transcript();
    EXPECT_EQ(r.status.code, 3) << r.out << r.err;
    EXPECT_EQ(r.out.find("Done"), std::string::npos) << r.out;
    // 300 bytes on the line are two frames, a header and 38 data bytes: 294 image bytes.
    unsigned sent = 0;
    ASSERT_EQ(std::sscanf(r.err.c_str(), "ERROR: Upload to COM5 stopped: write failed after %u of 1000 bytes\n", &sent), 1)
        << r.err;
    EXPECT_GE(sent, 294u);
    EXPECT_LE(sent, 350u);
}

// --- Command lines that never reach a port -----------------------------------

TEST_F(WineTest, TooFewArgumentsShowTheUsageWithStatus1)
{
    run_result r = zavarer({"3", "0"}, FAILURE_BOUND);
    EXPECT_EQ(r.status.code, 1);
    EXPECT_EQ(r.out, BANNER + "\nUse: Zavarer.exe [ComPortNumber] [Mode] [File.bin] \nMode = 0 for CSEG, 2 for ESEG\n\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(WineTest, BadPortNumbersAreQuotedWithStatus3)
{
    for (const char* port : {"0", "17", "COM3"}) {
        SCOPED_TRACE(port);
        run_result r = zavarer({port, "0", "Z:\\no-such-image.bin"}, FAILURE_BOUND);
        EXPECT_EQ(r.status.code, 3);
        EXPECT_EQ(r.out, BANNER);
        EXPECT_EQ(r.err, std::string("ERROR: bad COM port number ") + port + "\n");
    }
}

}  // namespace
