// zavarer-receiver.exe under Wine on a COM port that the Wine prefix maps to
// a pseudo-terminal; this program plays the uploader at the master. Run by
// the Windows build's tests, which say where the receiver and its Wine
// prefix are (ZAVARER_RECEIVER_EXE, ZAVARER_WINEPREFIX).
#include "tests/pty_pair.h"
#include "tests/support/child.h"
#include "tests/support/receiver_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto START_BOUND = 60s;  // Wine may have to start its services first
constexpr auto REPORT_BOUND = 20s;
constexpr int WINE_COM = 6;  // no other Wine suite maps it
// A frame is 130 bytes on the line: a mode byte, a block byte and 128 data bytes.
constexpr std::size_t FRAMES = 3;

std::string image_bytes()
{
    std::string bytes;
    // 3 * 128 - 20 = 364 bytes, so the last frame carries 108 of them. The factor 7 is odd, so the
    // values run through all 256 before they repeat.
    for (std::size_t i = 0; i < FRAMES * 128 - 20; ++i)  // the last frame padded
        bytes += static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

// Links the COM port to a new pseudo-terminal for each test. The link lives in the shared prefix,
// not in dir, so TearDown has to remove it.
class WineReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* exe = std::getenv("ZAVARER_RECEIVER_EXE");
        const char* prefix = std::getenv("ZAVARER_WINEPREFIX");
        // The skip comes before prefix_ is set. GoogleTest still calls TearDown then, and the
        // empty prefix_ tells it that there is no link to remove.
        if (exe == nullptr || prefix == nullptr)
            GTEST_SKIP() << "ZAVARER_RECEIVER_EXE and ZAVARER_WINEPREFIX name the Windows build to test";
        exe_ = exe;
        prefix_ = prefix;
        ASSERT_FALSE(dir.path().empty());
        ASSERT_FALSE(pty.path().empty());
        // symlink fails on an existing name, such as a link left by a run that was killed before
        // TearDown.
        std::remove(com_link().c_str());
        ASSERT_EQ(symlink(pty.path().c_str(), com_link().c_str()), 0) << com_link();
    }

    void TearDown() override
    {
        if (!prefix_.empty())
            std::remove(com_link().c_str());
    }

    std::string com_link() const { return prefix_ + "/dosdevices/com" + std::to_string(WINE_COM); }

    std::vector<std::string> receiver_command(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv = {ZAVARER_WINE_RUN, prefix_, exe_};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    // The frames of the image the way the uploader paces them, shortened.
    void upload(std::string image) const
    {
        // Works on its own copy: 364 bytes grow to 384 with 0xFF, so that substr gives each frame
        // a full 128.
        image.resize(FRAMES * 128, '\xFF');
        for (std::size_t f = 0; f < FRAMES; ++f) {
            // A failed ASSERT here leaves only upload(); the test body goes on to finish().
            ASSERT_TRUE(pty.send("0"));
            std::this_thread::sleep_for(5ms);
            ASSERT_TRUE(pty.send(std::string(1, static_cast<char>(f))));
            std::this_thread::sleep_for(6ms);
            ASSERT_TRUE(pty.send(image.substr(f * 128, 128)));
            std::this_thread::sleep_for(100ms);
        }
    }

    test_support::temp_dir dir;
    Pty pty;
    std::string exe_;
    std::string prefix_;
};

// wrong_byte counts from the start of the unpadded image, so it must stay below 364. status and
// verify are what the receiver is expected to answer.
struct upload_case {
    const char* name;
    int wrong_byte;  // the index of the byte sent wrong, or -1
    int status;
    const char* verify;
};

void PrintTo(const upload_case& c, std::ostream* out)
{
    *out << c.name;
}

// The fixture itself takes no parameter, so the TEST_F below can use it too.
class WineReceiverUpload : public WineReceiverTest, public ::testing::WithParamInterface<upload_case> {};

TEST_P(WineReceiverUpload, ReportsTheFramesAndTheLineSettingsOfAComPort)
{
    const upload_case& c = GetParam();
    const std::string image = image_bytes();
    const std::string path = dir.write_file("image.bin", image);
    ASSERT_FALSE(path.empty());
    test_support::receiver_session receiver;
    const std::string port = "COM" + std::to_string(WINE_COM);
    // The receiver reads the image through Z:, Wine's drive for the Linux root. It has to be
    // started before the first byte is sent.
    ASSERT_TRUE(receiver.start_command(receiver_command({"--device", port, "--image", "Z:" + path, "--wait", "20000"}),
                                       START_BOUND))
        << receiver.error();
    EXPECT_EQ(receiver.port(), port);

    std::string sent = image;
    // Only the copy that is sent changes; the file the receiver compares with stays right. Index
    // 133 is 1 * 128 + 5, hence frame 1, data byte 5, both counted from 0.
    if (c.wrong_byte >= 0)
        sent[static_cast<std::size_t>(c.wrong_byte)] ^= 0x55;
    upload(sent);
    ASSERT_TRUE(receiver.finish(REPORT_BOUND)) << receiver.error();

    EXPECT_EQ(receiver.status().code, c.status) << receiver.transcript();
    EXPECT_EQ(receiver.value("verify"), c.verify) << receiver.transcript();
    // The same in both cases, as a wrong data byte changes neither the counts nor the block
    // numbers.
    EXPECT_EQ(receiver.value("bytes"), std::to_string(FRAMES * 130));
    EXPECT_EQ(receiver.value("frames"), std::to_string(FRAMES));
    EXPECT_EQ(receiver.value("blocks"), "ok");
    EXPECT_EQ(receiver.value("settings"), "speed=38400 csize=8 parity=none stop=1 raw=yes");
    EXPECT_EQ(receiver.value("end"), "frame target reached");
}

const upload_case UPLOADS[] = {
    {"AsSent", -1, 0, "ok"},
    // (3 + 7 * 133) & 0xFF = 0xA6, sent as 0xA6 ^ 0x55
    {"OneDataByteWrong", 133, 1, "FAILED frame 1 data byte 5 is 0xF3, expected 0xA6"},
};

// The case name becomes the end of the test's name, so it must be unique and without spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Frames, WineReceiverUpload, ::testing::ValuesIn(UPLOADS),
                         [](const ::testing::TestParamInfo<upload_case>& param_info) { return param_info.param.name; });

TEST_F(WineReceiverTest, RefusesWhatWindowsCannotDoWithStatus2)
{
    struct refusal {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Error 2 is Windows' "file not found", for a COM name that leads to no device.
    const refusal REFUSALS[] = {
        {{"--pty"}, "zavarer-receiver: --pty is not available on Windows; use --device COMn\n"},
        {{"--pty", "--link", "Z:\\tmp\\com3"}, "zavarer-receiver: --pty is not available on Windows; use --device COMn\n"},
        {{"--device", "\\\\.\\COM99"}, "zavarer-receiver: cannot open \\\\.\\COM99: error 2\n"},
    };
    for (const refusal& r : REFUSALS) {
        SCOPED_TRACE(r.arguments[0] + " " + r.arguments.back());
        // Run to its end with run() instead of a receiver_session, since a refusal is judged by
        // its status and output alone. Each run gets the long bound, as any of them may be the one
        // that starts Wine.
        test_support::spawn_options options;
        options.argv = receiver_command(r.arguments);
        test_support::run_result result = test_support::run(options, START_BOUND);
        EXPECT_EQ(result.status.code, 2);
        EXPECT_EQ(result.out, "");
        std::string err = result.err;
        // Drops the \r of each \r\n, which leaves at on the \n, where the next search goes on. A
        // lone \r stays and would fail the comparison.
        for (std::size_t at = err.find("\r\n"); at != std::string::npos; at = err.find("\r\n", at))
            err.erase(at, 1);
        EXPECT_EQ(err, r.message);
    }
}

}  // namespace
