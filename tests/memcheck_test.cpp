// The built tool under Valgrind's memcheck, on an upload that goes through
// and on the ways a run fails: no memory error, no leak, and no descriptor
// of its own left open at exit.
#include "tests/support/child.h"
#include "tests/support/receiver_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using test_support::receiver_session;

constexpr auto RUN_BOUND = 60s;  // Valgrind's start takes seconds; one frame 0.64 s
constexpr auto RECEIVER_BOUND = 10s;

// What the tool meets at COM3: a receiver that takes the upload, one that hangs up partway, a port
// locked by the test, /dev/null, or a path where no receiver was started.
enum class port_state { receiving, unplugged, held, not_a_terminal, untouched };

struct memcheck_case {
    const char* name;
    port_state port;
    const char* image;  // inside the scratch directory
    int status;
};

void PrintTo(const memcheck_case& c, std::ostream* out)
{
    *out << c.name;
}

// The search resumes one character after the last match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class MemcheckTest : public ::testing::TestWithParam<memcheck_case> {};

TEST_P(MemcheckTest, NoErrorNoLeakNoDescriptorLeftOpen)
{
    const memcheck_case& c = GetParam();
    test_support::temp_dir dir;
    ASSERT_FALSE(dir.path().empty());
    // 128 bytes fill exactly one frame, which is why the receiver must report one frame below.
    ASSERT_FALSE(dir.write_file("image.bin", std::string(128, '\x5A')).empty());
    ASSERT_EQ(mkdir(dir.file("dir").c_str(), 0755), 0);

    // Declared after dir and so destroyed before it, while the scratch directory still exists.
    receiver_session receiver;
    std::string com3 = dir.file("com3");
    if (c.port == port_state::receiving || c.port == port_state::unplugged || c.port == port_state::held) {
        std::vector<std::string> options = {"--wait", "30000"};
        if (c.port == port_state::unplugged)
            options.insert(options.end(), {"--hangup-after", "60"});
        ASSERT_TRUE(receiver.start(ZAVARER_RECEIVER_PATH, com3, options)) << receiver.error();
    } else if (c.port == port_state::not_a_terminal) {
        // This opens without trouble but is no terminal, so terminal calls on it fail with ENOTTY.
        com3 = "/dev/null";
    }
    int holder = -1;
    if (c.port == port_state::held) {
        // O_CLOEXEC keeps this descriptor out of the programs started later. Without it the tool
        // would inherit a copy, and the lock would outlive the close below for as long as that
        // copy stayed open.
        holder = open(com3.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        // A flock lock belongs to one open of the file, so the tool, opening the path itself,
        // conflicts with it. LOCK_NB makes a failure show at once instead of blocking the test.
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    }

    const std::string log = dir.file("memcheck.log");
    test_support::spawn_options options;
    // On a memory error or a leak of the listed kinds, Valgrind exits with 99 in place of the
    // tool's own status, which no row expects. Its report goes to the log file and so stays out of
    // the tool's captured output.
    options.argv = {ZAVARER_VALGRIND, "--log-file=" + log, "--error-exitcode=99", "--leak-check=full",
                    "--errors-for-leak-kinds=definite,indirect,possible", "--track-fds=yes", ZAVARER_PATH, "3", "0",
                    dir.file(c.image)};
    options.environment = {"COM3=" + com3};
    test_support::run_result r = test_support::run(options, RUN_BOUND);
    // Closed only after the run, so that the lock stands for the whole of it.
    if (holder >= 0)
        close(holder);
    if (c.port == port_state::receiving) {
        ASSERT_TRUE(receiver.finish(RECEIVER_BOUND)) << receiver.error();
        EXPECT_EQ(receiver.value("frames"), "1") << receiver.transcript();
    }

    std::ifstream file(log);
    std::stringstream report;
    report << file.rdbuf();
    // Comes first because a run cut off by the time limit has neither a meaningful status nor a
    // complete report.
    ASSERT_FALSE(r.status.timed_out) << report.str();
    EXPECT_EQ(r.status.code, c.status) << r.out << r.err << report.str();
    EXPECT_NE(report.str().find("ERROR SUMMARY: 0 errors"), std::string::npos) << report.str();
    // Valgrind lists every descriptor open at exit but the standard three;
    // the ones the tool inherited say so.
    EXPECT_EQ(count_of(report.str(), "Open file descriptor "), count_of(report.str(), "<inherited from parent>"))
        << report.str();
}

INSTANTIATE_TEST_SUITE_P(Runs, MemcheckTest,
                         ::testing::Values(memcheck_case{"upload", port_state::receiving, "image.bin", 0},
                                           memcheck_case{"unplugged", port_state::unplugged, "image.bin", 3},
                                           memcheck_case{"port_held", port_state::held, "image.bin", 3},
                                           memcheck_case{"port_not_a_terminal", port_state::not_a_terminal,
                                                         "image.bin", 3},
                                           memcheck_case{"image_is_a_directory", port_state::untouched, "dir", 3}),
                         [](const ::testing::TestParamInfo<memcheck_case>& param_info) { return param_info.param.name; });

}  // namespace
