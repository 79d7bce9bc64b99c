// The run from argument vector to exit status: its messages, in order, on
// the right stream, and the statuses scripts rely on.
#include "tests/fake_line.h"
#include "uploader/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Opens the expected output of refused runs too, whether arguments are missing or the port number
// is bad.
const std::string BANNER = "Kolv uploader pogram (c) the Zavarer developers\nVersion 1.5\n";
const std::string USAGE = "\nUse: Zavarer.exe [ComPortNumber] [Mode] [File.bin] \nMode = 0 for CSEG, 2 for ESEG\n\n";
const std::string UPLOAD_SETTINGS = "baud=38400 data=8 parity=N stop=1 dtr=on rts=on";

struct run_outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the uploader in this process against a fake line that records opens, bytes, pauses and
// closes in order. Image files live in a directory made for each test and removed after it.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // fake_line is shared by all tests in this program; without the reset, events and planned
        // failures of an earlier test would carry over.
        fake_line_reset();
        // Unique per run, so suites running side by side do not share files.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        directory = fs::temp_directory_path() / ("zavarer-run-" + std::to_string(stamp));
        fs::remove_all(directory);
        fs::create_directories(directory);
    }

    void TearDown() override { fs::remove_all(directory); }

    std::string image_file(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        std::string path = (directory / name).string();
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the path is handed out.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Builds an argument vector as main would receive it: the program name first and a null
    // pointer last. {"3", "0"} thus becomes an argc of 3.
    static run_outcome run_with(std::vector<std::string> arguments)
    {
        // Has to come before the pointers are collected, since inserting moves the strings they
        // point into.
        arguments.insert(arguments.begin(), "Zavarer");
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        run_outcome outcome{};
        // The count leaves out the closing null pointer, as argc does.
        outcome.status = run(static_cast<int>(arguments.size()), argv.data());
        outcome.out = ::testing::internal::GetCapturedStdout();
        outcome.err = ::testing::internal::GetCapturedStderr();
        return outcome;
    }

    static std::ptrdiff_t count(line_event::kind_t kind)
    {
        return std::count_if(fake_line.events.begin(), fake_line.events.end(),
                             [kind](const line_event& e) { return e.kind == kind; });
    }

    // Takes the COM number as the user types it, counted from 1, not the slot index.
    static std::string com_line(int number) { return "COM port COM" + std::to_string(number) + " with " + UPLOAD_SETTINGS + "\n"; }

    fs::path directory;
};

// The bytes run 1, 14, 27 and so on, modulo 256. As 13 is odd, 256 neighbouring bytes are all
// different, so a byte lost, doubled or swapped within a frame changes what is sent.
std::vector<unsigned char> sample_image(std::size_t length)
{
    std::vector<unsigned char> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(i * 13 + 1);
    return bytes;
}

TEST_F(RunTest, TooFewArgumentsShowTheUsage)
{
    // With the program name in front, these give an argc of 1, 2 and 3.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"3"}, {"3", "0"}}) {
        run_outcome outcome = run_with(arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, BANNER + USAGE);
        EXPECT_EQ(outcome.err, "");
    }
    EXPECT_TRUE(fake_line.events.empty());
}

class BadPortNumberTest : public RunTest, public ::testing::WithParamInterface<const char*> {};

// The image named is missing: a run that looked at it would say so.
TEST_P(BadPortNumberTest, IsRefusedBeforeTheFileOrThePortIsTouched)
{
    run_outcome outcome = run_with({GetParam(), "0", (directory / "missing.bin").string()});
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.out, BANNER);
    EXPECT_EQ(outcome.err, std::string("ERROR: bad COM port number ") + GetParam() + "\n");
    EXPECT_TRUE(fake_line.events.empty());
}

// Some of these would look valid if cut to 32 bits: 4294967299 is 2^32 + 3 and would become 3, and
// -4294967295 would become 1. They make sure the range is checked before any narrowing.
INSTANTIATE_TEST_SUITE_P(Arguments, BadPortNumberTest,
                         ::testing::Values("0", "17", "-2", "-0", "COM3", "", " ", "+", "x3",
                                           "2147483648", "4294967299", "99999999999999999999", "-4294967295"));

// port_index is the slot, one less than the COM number: "16" belongs to slot 15.
struct port_case {
    const char* argument;
    int port_index;
};

void PrintTo(const port_case& c, std::ostream* out)
{
    *out << '"' << c.argument << '"';
}

class GoodPortNumberTest : public RunTest, public ::testing::WithParamInterface<port_case> {};

TEST_P(GoodPortNumberTest, OpensTheSlotOfThatComPortWithTheUploadSettings)
{
    // An empty image is enough here, since the port is opened for it all the same.
    run_outcome outcome = run_with({GetParam().argument, "0", image_file("empty.bin", {})});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find(com_line(GetParam().port_index + 1)), std::string::npos) << outcome.out;
    ASSERT_FALSE(fake_line.events.empty());
    EXPECT_EQ(fake_line.events.front(), (line_event{line_event::OPEN, GetParam().port_index, 0}));
    EXPECT_EQ(fake_line.open_rate, 0);
    EXPECT_EQ(fake_line.open_text, UPLOAD_SETTINGS);
}

// Leading blanks, a plus sign, leading zeros and trailing text are accepted. "0016" is read as
// decimal 16, slot 15; read as octal it would be 14, slot 13.
INSTANTIATE_TEST_SUITE_P(Arguments, GoodPortNumberTest,
                         ::testing::Values(port_case{"1", 0}, port_case{"16", 15}, port_case{" 4x", 3},
                                           port_case{"+3", 2}, port_case{"\t 07", 6}, port_case{"0016", 15}));

TEST_F(RunTest, UploadsTheImageAndEndsWithDone)
{
    // 1000 bytes make seven full frames of 128 and an eighth with the remaining 104. Each frame
    // puts 130 bytes on the line whether full or not, hence the 8 * 130 below.
    std::string path = image_file("image.bin", sample_image(1000));
    // Only the first character of the mode counts, and a fourth argument changes nothing.
    run_outcome outcome = run_with({"3", "2abc", path, "ignored"});

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    const std::string head = BANNER + com_line(3) + "BIN file [2] " + path + " loaded (1000 bytes)\n";
    // Only the start and the end of the output are fixed; the progress display between them is
    // left open.
    EXPECT_EQ(outcome.out.substr(0, head.size()), head);
    const std::string tail = "] 100%\nDone\n";
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - tail.size()), tail);
    EXPECT_EQ(count(line_event::BYTE), 8 * 130);
    // Event 0 is the open, so event 1 is the first byte sent: the mode character itself, not its
    // number.
    EXPECT_EQ(fake_line.events[1], (line_event{line_event::BYTE, '2', 0}));
    // The frame pause of the last frame comes before the port is closed.
    ASSERT_GE(fake_line.events.size(), 2u);
    EXPECT_EQ(fake_line.events[fake_line.events.size() - 2], (line_event{line_event::PAUSE, 500, 0}));
    EXPECT_EQ(fake_line.events.back(), (line_event{line_event::CLOSE, 2, 0}));
}

TEST_F(RunTest, EmptyImageOpensAndClosesThePortAndSendsNothing)
{
    std::string path = image_file("empty.bin", {});
    run_outcome outcome = run_with({"3", "0", path});

    EXPECT_EQ(outcome.status, 0);
    // No progress display appears for an empty image, only the line end that would have closed it.
    EXPECT_EQ(outcome.out, BANNER + com_line(3) + "BIN file [0] " + path + " loaded (0 bytes)\n\nDone\n");
    EXPECT_EQ(fake_line.events, (std::vector<line_event>{{line_event::OPEN, 2, 0}, {line_event::CLOSE, 2, 0}}));
}

TEST_F(RunTest, LongImageIsCutAtSixtyFourKibibytes)
{
    // 70000 bytes are cut to 65536, which is 512 frames of 128.
    std::vector<unsigned char> bytes = sample_image(70000);
    std::string path = image_file("long.bin", bytes);
    run_outcome outcome = run_with({"1", "0", path});

    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("loaded (65536 bytes)\n"), std::string::npos);
    EXPECT_EQ(count(line_event::BYTE), 512 * 130);
    // The last two events are the frame pause and the close, so the third from the end is the last
    // data byte. It must be byte 65535 of the file, with the value 244.
    const line_event& last_byte = fake_line.events[fake_line.events.size() - 3];
    EXPECT_EQ(last_byte, (line_event{line_event::BYTE, bytes[65535], 0}));
}

TEST_F(RunTest, EmptyModeSendsTheZeroByte)
{
    std::string path = image_file("image.bin", sample_image(10));
    run_outcome outcome = run_with({"3", "", path});

    EXPECT_EQ(outcome.status, 0);
    // The length is passed because the text contains a zero byte, at which the string would
    // otherwise end.
    EXPECT_NE(outcome.out.find(std::string("BIN file [\0] ", 13) + path), std::string::npos);
    EXPECT_NE(outcome.out.find(std::string("\rUploading (\0): [", 17)), std::string::npos);
    EXPECT_EQ(fake_line.events[1], (line_event{line_event::BYTE, 0, 0}));
}

TEST_F(RunTest, PortThatCannotBeOpenedEndsWithStatusThreeAfterTheImageIsLoaded)
{
    fake_line.open_result = 1;
    std::string path = image_file("image.bin", sample_image(10));
    run_outcome outcome = run_with({"3", "0", path});

    EXPECT_EQ(outcome.status, 3);
    // The image is reported as loaded although the port fails, so loading comes before opening.
    EXPECT_EQ(outcome.out, BANNER + com_line(3) + "BIN file [0] " + path + " loaded (10 bytes)\n");
    EXPECT_EQ(outcome.err, "ERROR: Somthing wrong with COM-port\n");
    // A port that did not open is not closed either.
    EXPECT_EQ(fake_line.events, (std::vector<line_event>{{line_event::OPEN, 2, 0}}));
}

TEST_F(RunTest, ImageThatCannotBeReadNeverOpensThePort)
{
    // A directory stands for a path that exists but cannot be read as a file. The checks accept
    // any verb after "Cannot" and any reason after the path, so it does not matter at which step
    // the run gives up.
    for (const std::string& path : {(directory / "missing.bin").string(), directory.string()}) {
        run_outcome outcome = run_with({"3", "0", path});
        EXPECT_EQ(outcome.status, 3) << path;
        EXPECT_EQ(outcome.out, BANNER + com_line(3));
        EXPECT_EQ(outcome.err.rfind("ERROR: Cannot ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(" BIN file " + path + ": "), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
    EXPECT_TRUE(fake_line.events.empty());
}

TEST_F(RunTest, FailedWriteStopsTheUploadClosesThePortAndFails)
{
    fake_line.fail_write_at = 300;  // data byte 38 of the third frame
    std::string path = image_file("image.bin", sample_image(1000));
    run_outcome outcome = run_with({"3", "0", path});

    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.out.find("Done"), std::string::npos);
    // The unfinished progress line is ended, so that the error message starts on a line of its
    // own.
    EXPECT_EQ(outcome.out.back(), '\n');
    // Two whole frames take 260 of the 300 bytes written. Of the other 40, two precede the data,
    // which leaves 38, and 2 * 128 + 38 is 294.
    EXPECT_EQ(outcome.err, "ERROR: Upload to COM3 stopped: write failed after 294 of 1000 bytes\n");
    EXPECT_EQ(fake_line.events.back(), (line_event{line_event::CLOSE, 2, 0}));
    // No byte is recorded after the failure, so the rest of the image was not tried.
    EXPECT_EQ(count(line_event::BYTE), 300);
}

}  // namespace
