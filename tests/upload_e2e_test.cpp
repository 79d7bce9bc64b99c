// The built tool end to end: real uploads through a pseudo-terminal pair to
// zavarer-receiver, and the failures a user meets with real ports and files.
#include "tests/support/child.h"
#include "tests/support/held_pty.h"
#include "tests/support/pause_checks.h"
#include "tests/support/receiver_log.h"
#include "tests/support/receiver_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using test_support::receiver_session;
using test_support::run_result;
using test_support::temp_dir;

constexpr auto UPLOAD_BOUND = 30s;   // a 1000-byte upload takes about 5.2 s
constexpr auto FAILURE_BOUND = 10s;  // a run that fails before or during its first frames
constexpr auto RECEIVER_BOUND = 10s;

// Every byte value, with the ones a line discipline turns into something else
// (0x0A, 0x0D), swallows (0x11, 0x13 as XON/XOFF) or treats as special
// (0x00, 0xFF) coming often, from the first frame on.
std::string line_testing_image(std::size_t length)
{
    const unsigned char special[] = {0x0A, 0x0D, 0x11, 0x13, 0x00, 0xFF};
    std::string image;
    for (std::size_t i = 0; i < length; ++i)
        image += static_cast<char>(i % 4 == 0 ? special[(i / 4) % sizeof special] : (i * 37) & 0xFF);
    return image;
}

run_result upload(const std::string& com3, const std::string& mode, const std::string& image,
                  std::chrono::milliseconds bound)
{
    test_support::spawn_options options;
    options.argv = {ZAVARER_PATH, "3", mode, image};
    options.environment = {"COM3=" + com3};
    return test_support::run(options, bound);
}

std::string loaded_line(const std::string& mode, const std::string& image, std::size_t length)
{
    return "BIN file [" + mode + "] " + image + " loaded (" + std::to_string(length) + " bytes)\n";
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Standard error holds one "ERROR: " line, and it names every one of parts.
::testing::AssertionResult one_error_line_naming(const std::string& err, std::initializer_list<std::string> parts)
{
    bool one_line = err.compare(0, 7, "ERROR: ") == 0 && err.find('\n') == err.size() - 1;
    for (const std::string& part : parts)
        if (!one_line || err.find(part) == std::string::npos)
            return ::testing::AssertionFailure() << "standard error: " << err << "does not name " << part;
    return ::testing::AssertionSuccess();
}

// --- Uploads that go through -------------------------------------------------

struct upload_case {
    const char* name;
    std::size_t length;
    const char* mode;
    bool pacing;  // enough frames for medians of the pauses around the header bytes
};

void PrintTo(const upload_case& c, std::ostream* out)
{
    *out << c.name;
}

class UploadOverPty : public ::testing::TestWithParam<upload_case> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        image = dir.write_file("image.bin", line_testing_image(GetParam().length));
        ASSERT_FALSE(image.empty());
        ASSERT_TRUE(receiver.start(ZAVARER_RECEIVER_PATH, dir.file("com3"),
                                   {"--image", image, "--mode", GetParam().mode, "--wait", "10000", "--log", dir.file("bytes.log")}))
            << receiver.error();
        result = upload(receiver.link(), GetParam().mode, image, UPLOAD_BOUND);
        ASSERT_TRUE(receiver.finish(RECEIVER_BOUND)) << receiver.error();
    }

    std::size_t frames() const { return (GetParam().length + 127) / 128; }

    void expect_byte_exact_frames() const
    {
        EXPECT_FALSE(result.status.timed_out);
        EXPECT_EQ(result.status.code, 0) << result.out << result.err;
        EXPECT_NE(result.out.find(loaded_line(GetParam().mode, image, GetParam().length)), std::string::npos)
            << result.out;
        EXPECT_TRUE(ends_with(result.out, "\nDone\n")) << result.out;
        EXPECT_EQ(result.err, "");

        EXPECT_EQ(receiver.value("verify"), "ok") << receiver.transcript();
        EXPECT_EQ(receiver.value("bytes"), std::to_string(frames() * 130));
        EXPECT_EQ(receiver.value("frames"), std::to_string(frames()));
        EXPECT_EQ(receiver.value("partial"), "");
        EXPECT_EQ(receiver.value("blocks"), "ok");
        EXPECT_EQ(receiver.value("modes"), "ok");
        EXPECT_EQ(receiver.status().code, 0);
    }

    // The receiver stamps a byte late now and then, never early: the pty
    // hands bytes over in a kernel worker, and on a busy machine that and the
    // receiver wake late, by some tens of milliseconds when every core is
    // taken. Single gaps can therefore look short, and the medians of the few
    // header gaps of an upload move by some milliseconds; the 1016 data gaps
    // keep a steady median. Where a pause sits in the frame, to the
    // microsecond, is for the tests with their own clock; these catch pauses
    // that are missing, of the wrong unit, or cut short often enough to add up
    // (the lead over the nominal schedule).
    void expect_nominal_pauses() const
    {
        test_support::expect_median_pauses(receiver, {{"after mode", 5, 3, 3},
                                                      {"after block", 6, 3, 3},
                                                      {"before data", 1, 0.05, 1},
                                                      {"after frame", 500, 3, 10}});
        EXPECT_LE(test_support::reported_gap(receiver, "after frame").max_ms, 700);

        std::vector<test_support::logged_byte> log = test_support::read_receiver_log(dir.file("bytes.log"));
        ASSERT_EQ(log.size(), frames() * 130);
        EXPECT_LE(test_support::max_lead_ms(log), 100) << receiver.transcript();
    }

    temp_dir dir;
    std::string image;
    receiver_session receiver;
    run_result result;
};

// One upload per image, checked three ways.
TEST_P(UploadOverPty, ArrivesByteExactOnA38400EightNoneOneRawLineWithNominalPauses)
{
    {
        SCOPED_TRACE("frames");
        expect_byte_exact_frames();
    }
    EXPECT_EQ(receiver.value("settings"), "speed=38400 csize=8 parity=none stop=1 raw=yes");
    if (GetParam().pacing) {
        SCOPED_TRACE("pauses");
        expect_nominal_pauses();
    }
}

const upload_case UPLOADS[] = {
    {"ThousandBytesMode0", 1000, "0", true},
    {"OneByteIntoTheSecondFrameMode2", 129, "2", false},
};

INSTANTIATE_TEST_SUITE_P(Images, UploadOverPty, ::testing::ValuesIn(UPLOADS),
                         [](const ::testing::TestParamInfo<upload_case>& param_info) { return param_info.param.name; });

// --- Ports that cannot be used -----------------------------------------------

TEST(UnusablePort, MissingOrLockedPortFailsAfterLoadingWithStatus3)
{
    temp_dir dir;
    test_support::held_pty locked(test_support::hold::advisory_lock);
    ASSERT_FALSE(locked.path().empty());
    const std::string image = dir.write_file("image.bin", line_testing_image(1000));
    ASSERT_FALSE(image.empty());

    const struct {
        const char* name;
        std::string port;
    } ports[] = {{"missing", dir.file("no-such-port")}, {"locked", locked.path()}};
    for (const auto& port : ports) {
        SCOPED_TRACE(port.name);
        run_result r = upload(port.port, "0", image, FAILURE_BOUND);
        EXPECT_FALSE(r.status.timed_out);
        EXPECT_EQ(r.status.code, 3);
        EXPECT_NE(r.out.find(loaded_line("0", image, 1000) + "Unable to open comport " + port.port + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.err, "ERROR: Somthing wrong with COM-port\n");
    }
}

TEST(UnusablePort, UnpluggedDuringUploadEndsWithStatus3AndHowFarItGot)
{
    temp_dir dir;
    const std::string image = dir.write_file("image.bin", line_testing_image(1000));
    ASSERT_FALSE(image.empty());
    receiver_session receiver;
    ASSERT_TRUE(receiver.start(ZAVARER_RECEIVER_PATH, dir.file("com3"), {"--hangup-after", "300", "--wait", "10000"}))
        << receiver.error();
    run_result r = upload(receiver.link(), "0", image, FAILURE_BOUND);
    ASSERT_TRUE(receiver.finish(RECEIVER_BOUND)) << receiver.error();

    EXPECT_EQ(receiver.value("end"), "hang-up after 300 bytes") << receiver.transcript();
    EXPECT_FALSE(r.status.timed_out);
    EXPECT_EQ(r.status.code, 3) << r.out << r.err;
    EXPECT_EQ(r.out.find("Done"), std::string::npos) << r.out;
    // 300 bytes on the line are two frames, a header and 38 data bytes: 294
    // image bytes. The few written while the receiver was closing also count.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.err, m, std::regex("ERROR: [^\n]*COM3[^\n]* ([0-9]+) of 1000 bytes\n"))) << r.err;
    EXPECT_GE(std::stoi(m[1]), 294);
    EXPECT_LE(std::stoi(m[1]), 350);
}

// --- Image files that cannot be read -----------------------------------------

TEST(UnreadableImage, MissingFileOrDirectoryFailsWithStatus3BeforeThePortIsTouched)
{
    temp_dir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string directory = dir.file("a-directory");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    const struct {
        std::string path;
        const char* reason;
    } images[] = {{dir.file("no-such-image.bin"), "No such file or directory"}, {directory, "Is a directory"}};

    // An open of this port would fail loudly ("Unable to open comport ..."),
    // so its silence shows that no open was tried.
    const std::string port = dir.file("no-such-port");
    for (const auto& image : images) {
        SCOPED_TRACE(image.path);
        run_result r = upload(port, "0", image.path, FAILURE_BOUND);
        EXPECT_FALSE(r.status.timed_out);
        EXPECT_EQ(r.status.code, 3);
        EXPECT_TRUE(one_error_line_naming(r.err, {image.path, image.reason}));
        EXPECT_EQ(r.out.find("comport"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("BIN file"), std::string::npos) << r.out;
    }
}

}  // namespace
