// The built program on hostile command lines: every one must end with its
// own message and a status of 1 or 3, never a crash or a hang. Every COM
// port is mapped to a path that does not exist, so no case can reach a
// real serial device.
#include "tests/support/child.h"
#include "tests/support/receiver_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::receiver_session;
using test_support::run_result;

// The texts here are compared byte for byte with what the program prints, so a change of wording
// or spelling there has to be made here too.
const std::string BANNER = "Kolv uploader pogram (c) the Zavarer developers\nVersion 1.5\n";
const std::string USAGE = "\nUse: Zavarer.exe [ComPortNumber] [Mode] [File.bin] \nMode = 0 for CSEG, 2 for ESEG\n\n";
const std::string COM_LINE_TAIL = " with baud=38400 data=8 parity=N stop=1 dtr=on rts=on\n";
const std::string NO_PORT = "Unable to open comport <dir>/no-port\n";
const std::string NO_PORT_ERROR = "ERROR: Somthing wrong with COM-port\n";
constexpr auto RUN_BOUND = 10s;
constexpr auto UPLOAD_BOUND = 30s;
constexpr int NOBODY = 65534;

// The size test must come first: with a text shorter than the tail the subtraction would wrap.
bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class HostileCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        // Searchable by everyone, so that a run as nobody reaches its file.
        chmod(dir.path().c_str(), 0755);
        // The 100 bytes reappear as "loaded (100 bytes)" in the expected outputs, and the 10 bytes
        // of the next file likewise.
        image = dir.write_file("image.bin", std::string(100, 'A'));
        ASSERT_FALSE(image.empty());
        ASSERT_FALSE(dir.write_file("\xff\xfe.bin", std::string(10, 'B')).empty());
        ASSERT_EQ(mkdir(dir.file("dir").c_str(), 0755), 0);
    }

    // "<dir>" in a case's texts stands for the scratch directory.
    std::string expand(std::string text) const
    {
        // Each pass searches from the start again, so the loop ends because the scratch path does
        // not itself contain "<dir>".
        for (std::size_t at; (at = text.find("<dir>")) != std::string::npos;)
            text.replace(at, 5, dir.path());
        return text;
    }

    // argv is the whole vector, the program included; COM3 names com3, the
    // other COM ports a missing path.
    run_result run_program(std::vector<std::string> argv, const std::string& com3,
                           std::chrono::milliseconds bound = RUN_BOUND) const
    {
        test_support::spawn_options options;
        options.argv = std::move(argv);
        // Sets COM1 to COM16 on every run, so that none is left to a default or to the caller's
        // environment. An empty com3 sends COM3 to the missing path as well.
        for (int number = 1; number <= 16; ++number)
            options.environment.push_back("COM" + std::to_string(number) + "=" +
                                          (number == 3 && !com3.empty() ? com3 : dir.file("no-port")));
        return test_support::run(options, bound);
    }

    test_support::temp_dir dir;
    std::string image;
};

// One run and its outcome. The texts may hold "<dir>", which is expanded when the test runs, since
// the scratch directory does not exist yet when the cases are built.
struct hostile_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string com3_path;      // what COM3 names, when not the missing path
    int status;
    // Just the tail is compared, so a case names the last step the program reached; BANNER here
    // means that it printed nothing after the banner.
    std::string out_ends_with;  // the last thing on standard output
    std::string err;            // all of standard error
};

void PrintTo(const hostile_case& c, std::ostream* out)
{
    *out << c.name;
}

class HostileCaseTest : public HostileCommandLineTest, public ::testing::WithParamInterface<hostile_case> {};

TEST_P(HostileCaseTest, EndsWithItsMessageAndStatus)
{
    const hostile_case& c = GetParam();
    std::vector<std::string> argv = {ZAVARER_PATH};
    for (const std::string& argument : c.arguments)
        argv.push_back(expand(argument));
    run_result r = run_program(argv, expand(c.com3_path));

    // A crash and a run stopped at the time limit both fail here, before the status code, which
    // means something only after a normal exit, is looked at.
    ASSERT_TRUE(r.status.exited) << "signal " << r.status.signal << (r.status.timed_out ? " at the time limit" : "");
    EXPECT_EQ(r.status.code, c.status);
    // rfind with position 0 can match at the very start alone, which makes this a prefix test.
    EXPECT_EQ(r.out.rfind(BANNER, 0), 0u) << r.out;
    EXPECT_TRUE(ends_with(r.out, expand(c.out_ends_with))) << r.out;
    EXPECT_EQ(r.err, expand(c.err));
}

const std::string LONG_ZEROS(10000, '0');
const std::string LONG_ONES(10000, '1');
// Longer than the 255 bytes Linux allows for one file name, so opening it fails with "File name
// too long".
const std::string LONG_NAME(10000, 'n');

// The number cases aim at parsers that wrap: 4294967299 is 2^32 + 3 and -18446744073709551613 is 3
// - 2^64, so both would become port 3 if cut to 32 or 64 bits. "1 6" is taken as port 1, while
// leading zeros, blanks around the number and a single plus are accepted. A bad port is refused
// before the settings line, a bad file after that line but before the port is opened. "\xff\xfe"
// and "3" are separate literals because a hex escape would swallow the digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileCaseTest,
    ::testing::Values(
        hostile_case{"no_arguments", {}, "", 1, USAGE, ""},
        hostile_case{"two_empty_arguments", {"", ""}, "", 1, USAGE, ""},
        hostile_case{"three_empty_arguments", {"", "", ""}, "", 3, BANNER, "ERROR: bad COM port number \n"},
        hostile_case{"empty_path", {"3", "0", ""}, "", 3, "COM3" + COM_LINE_TAIL,
                     "ERROR: Cannot open BIN file : No such file or directory\n"},
        hostile_case{"sign_plus", {"+3", "0", "<dir>/image.bin"}, "", 3, NO_PORT, NO_PORT_ERROR},
        hostile_case{"sign_minus", {"-3", "0", "<dir>/image.bin"}, "", 3, BANNER, "ERROR: bad COM port number -3\n"},
        hostile_case{"two_signs", {"+-3", "0", "<dir>/image.bin"}, "", 3, BANNER, "ERROR: bad COM port number +-3\n"},
        hostile_case{"blanks_around", {" \t\n3 ", "0", "<dir>/image.bin"}, "", 3, NO_PORT, NO_PORT_ERROR},
        hostile_case{"blank_inside", {"1 6", "0", "<dir>/image.bin"}, "", 3,
                     "COM1" + COM_LINE_TAIL + "BIN file [0] <dir>/image.bin loaded (100 bytes)\n" + NO_PORT,
                     NO_PORT_ERROR},
        hostile_case{"overflow_that_wraps_to_3", {"4294967299", "0", "<dir>/image.bin"}, "", 3, BANNER,
                     "ERROR: bad COM port number 4294967299\n"},
        hostile_case{"overflow_of_64_bits", {"-18446744073709551613", "0", "<dir>/image.bin"}, "", 3, BANNER,
                     "ERROR: bad COM port number -18446744073709551613\n"},
        hostile_case{"ten_thousand_zeros_then_3", {LONG_ZEROS + "3", "0", "<dir>/image.bin"}, "", 3, NO_PORT,
                     NO_PORT_ERROR},
        hostile_case{"ten_thousand_digits", {LONG_ONES, "0", "<dir>/image.bin"}, "", 3, BANNER,
                     "ERROR: bad COM port number " + LONG_ONES + "\n"},
        hostile_case{"port_not_utf8", {"\xff\xfe" "3", "0", "<dir>/image.bin"}, "", 3, BANNER,
                     "ERROR: bad COM port number \xff\xfe" "3\n"},
        hostile_case{"fullwidth_digit", {"\xef\xbc\x93", "0", "<dir>/image.bin"}, "", 3, BANNER,
                     "ERROR: bad COM port number \xef\xbc\x93\n"},
        hostile_case{"mode_not_utf8", {"3", "\xff", "<dir>/image.bin"}, "", 3,
                     "BIN file [\xff] <dir>/image.bin loaded (100 bytes)\n" + NO_PORT, NO_PORT_ERROR},
        hostile_case{"long_mode", {"3", "2" + LONG_NAME, "<dir>/image.bin"}, "", 3,
                     "BIN file [2] <dir>/image.bin loaded (100 bytes)\n" + NO_PORT, NO_PORT_ERROR},
        hostile_case{"path_of_ten_thousand_characters", {"3", "0", "<dir>/" + LONG_NAME}, "", 3, "COM3" + COM_LINE_TAIL,
                     "ERROR: Cannot open BIN file <dir>/" + LONG_NAME + ": File name too long\n"},
        hostile_case{"path_is_a_directory", {"3", "0", "<dir>/dir"}, "", 3, "COM3" + COM_LINE_TAIL,
                     "ERROR: Cannot read BIN file <dir>/dir: Is a directory\n"},
        hostile_case{"path_through_a_file", {"3", "0", "<dir>/image.bin/x"}, "", 3, "COM3" + COM_LINE_TAIL,
                     "ERROR: Cannot open BIN file <dir>/image.bin/x: Not a directory\n"},
        hostile_case{"path_not_utf8", {"3", "0", "<dir>/\xff\xfe.bin"}, "", 3,
                     "BIN file [0] <dir>/\xff\xfe.bin loaded (10 bytes)\n" + NO_PORT, NO_PORT_ERROR},
        hostile_case{"arguments_after_the_third", {"16", "0", "<dir>/image.bin", "", "\xff", LONG_NAME}, "", 3,
                     "COM16" + COM_LINE_TAIL + "BIN file [0] <dir>/image.bin loaded (100 bytes)\n" + NO_PORT,
                     NO_PORT_ERROR},
        hostile_case{"port_path_of_ten_thousand_characters", {"3", "0", "<dir>/image.bin"}, "/" + LONG_NAME, 3,
                     "Comport name too long (at most 255 characters)\n", NO_PORT_ERROR},
        hostile_case{"port_is_a_directory", {"3", "0", "<dir>/image.bin"}, "<dir>/dir", 3,
                     "Unable to open comport <dir>/dir\n", NO_PORT_ERROR},
        hostile_case{"port_is_a_regular_file", {"3", "0", "<dir>/image.bin"}, "<dir>/image.bin", 3,
                     "Unable to open comport <dir>/image.bin\n", NO_PORT_ERROR},
        hostile_case{"port_is_not_a_terminal", {"3", "0", "<dir>/image.bin"}, "/dev/null", 3,
                     "Unable to open comport /dev/null\n", NO_PORT_ERROR}));

// Root reads any file, so the run drops to nobody first (CI runs as root).
TEST_F(HostileCommandLineTest, FileTheUserMayNotReadIsRefused)
{
    const std::string unreadable = dir.write_file("unreadable.bin", std::string(10, 'C'));
    // Root creates the file as its owner, so 0600 is enough to shut nobody out; any other user
    // owns the file it runs against, and mode 0 bars even the owner.
    ASSERT_EQ(chmod(unreadable.c_str(), geteuid() == 0 ? 0600 : 0), 0);
    std::vector<std::string> argv = {ZAVARER_PATH, "3", "0", unreadable};
    // setpriv changes the ids and then runs the rest of the vector in its own place, so status and
    // output are the program's. Clearing the groups matters because root's supplementary groups
    // would otherwise remain.
    if (geteuid() == 0)
        argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(NOBODY), "--regid=" + std::to_string(NOBODY),
                                   "--clear-groups"});
    run_result r = run_program(argv, "");
    // A message that begins with setpriv's own name means the ids could not be changed, for
    // instance in a restricted container. The program never ran then, so the test is skipped
    // rather than failed.
    if (r.err.rfind("setpriv", 0) == 0 || !r.error.empty())
        GTEST_SKIP() << "cannot run as uid/gid " << NOBODY << " here: " << r.error << r.err;

    ASSERT_TRUE(r.status.exited) << "signal " << r.status.signal;
    EXPECT_EQ(r.status.code, 3);
    EXPECT_EQ(r.err, "ERROR: Cannot open BIN file " + unreadable + ": Permission denied\n");
}

// Uploads to a receiver on COM3 that checks every byte; shell is the
// command line, with the program as $0 and COM3's number and mode as $1 $2.
class HostileUploadTest : public HostileCommandLineTest {
protected:
    // Uses EXPECT throughout because the ASSERT macros return without a value and do not compile
    // in a function that returns one. A receiver that fails to start is therefore reported and the
    // run still goes ahead.
    run_result upload_through_shell(const std::string& shell, const std::string& expected_image)
    {
        // The receiver has to be up before the program starts, as its link is what COM3 will name.
        EXPECT_TRUE(receiver.start(ZAVARER_RECEIVER_PATH, dir.file("com3"), {"--image", expected_image, "--wait", "10000"}))
            << receiver.error();
        // bash -c gives the arguments after the command to the script as $0, $1 and $2.
        run_result r = run_program({"bash", "-c", shell, ZAVARER_PATH, "3", "0"}, receiver.link(), UPLOAD_BOUND);
        EXPECT_TRUE(receiver.finish(10s)) << receiver.error();
        return r;
    }

    // As a member of the derived class it is destroyed before dir, which holds the path its link
    // was made at.
    receiver_session receiver;
};

// A script may start the tool with its output closed. The console text
// must then be lost, not sent down the line into the device's memory.
TEST_F(HostileUploadTest, ClosedStandardOutputNeverReachesTheLine)
{
    // >&- closes descriptor 1, and open hands out the lowest free number, so the image or the port
    // could become standard output and receive the console text. exec puts the program in the
    // shell's place. The image path stands in single quotes and must not contain one.
    run_result r = upload_through_shell("exec \"$0\" \"$1\" \"$2\" '" + image + "' >&-", image);
    EXPECT_EQ(r.status.code, 0) << r.err;
    EXPECT_EQ(receiver.value("verify"), "ok") << receiver.transcript();
}

TEST_F(HostileUploadTest, ImageThroughAPipeUploadsLikeAFile)
{
    // <(...) is bash's process substitution: the program gets a path that leads to a pipe, which
    // has no size to ask for and cannot be rewound, so the image has to be loaded by reading to
    // the end. The quotes around $0 to $2 keep each a single argument.
    run_result r = upload_through_shell("\"$0\" \"$1\" \"$2\" <(cat '" + image + "')", image);
    EXPECT_EQ(r.status.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("loaded (100 bytes)\n"), std::string::npos) << r.out;
    EXPECT_TRUE(ends_with(r.out, "\nDone\n")) << r.out;
    EXPECT_EQ(receiver.value("verify"), "ok") << receiver.transcript();
}

// The tool reads 64 KiB and stops; the writer behind the pipe must not hold it up.
TEST_F(HostileCommandLineTest, PipeLongerThanAnImageIsCutAndNeverWaitedOn)
{
    // One million bytes are more than a pipe buffers, so head is still writing when the program
    // has its 65536. Reading on to the end would show up as a larger count.
    run_result r = run_program({"bash", "-c", "\"$0\" 3 0 <(head -c 1000000 /dev/zero)", ZAVARER_PATH}, "");
    ASSERT_TRUE(r.status.exited) << "signal " << r.status.signal << (r.status.timed_out ? " at the time limit" : "");
    // COM3 names the missing path here, so the run ends with status 3 right after loading; the
    // bash -c status is that of the program, its last command.
    EXPECT_EQ(r.status.code, 3);
    EXPECT_NE(r.out.find("loaded (65536 bytes)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, NO_PORT_ERROR);
}

}  // namespace
