// The bounds that keep end-to-end tests from hanging, and the environment
// and output routing they rely on.
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using test_support::run;
using test_support::spawn_options;

spawn_options shell(const std::string& script)
{
    spawn_options options;
    options.argv = {"/bin/sh", "-c", script};
    return options;
}

TEST(Child, PassesExtraEnvironmentOverTheTestsOwnAndRoutesOutput)
{
    // The same name is set here and in the options, so the output tells which one won. HOME is set
    // only in the test's own environment and shows that the rest is passed on.
    setenv("ZAVARER_CHILD_TEST", "from the test", 1);
    test_support::temp_dir dir;
    spawn_options options = shell("echo \"$ZAVARER_CHILD_TEST/$HOME\"; echo oops >&2; exit 7");
    options.environment = {"ZAVARER_CHILD_TEST=from the options"};
    options.stderr_path = dir.file("err.txt");
    test_support::run_result r = run(options, 5s);
    unsetenv("ZAVARER_CHILD_TEST");

    EXPECT_TRUE(r.status.exited);
    EXPECT_EQ(r.status.code, 7);
    EXPECT_EQ(r.out, std::string("from the options/") + std::getenv("HOME") + "\n");
    // Standard error went to the file, so there was no pipe to collect it from.
    EXPECT_EQ(r.err, "");
    std::stringstream err;
    err << std::ifstream(dir.file("err.txt")).rdbuf();
    EXPECT_EQ(err.str(), "oops\n");
}

TEST(Child, KillsTheWholeProcessGroupWhenTheDeadlinePasses)
{
    test_support::temp_dir dir;
    const std::string survivor = dir.file("survivor");
    auto start = std::chrono::steady_clock::now();
    // The shell would run for 30 s and the background job touches the file after 1 s, so a return
    // within 2 s can only come from the 200 ms deadline.
    test_support::run_result r = run(shell("(sleep 1; touch " + survivor + ") & sleep 30"), 200ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(r.status.timed_out);
    EXPECT_EQ(r.status.signal, SIGKILL);

    // The background job was in the group too: it never gets to touch the file.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(std::ifstream(survivor).good());
}

// Ending is judged by the shell's own exit, not by the end of its output, which the background job
// delays by a second.
TEST(Child, EndsWhenTheChildEndsAndTakesWhatItLeftRunningWithIt)
{
    test_support::temp_dir dir;
    const std::string survivor = dir.file("survivor");
    auto start = std::chrono::steady_clock::now();
    test_support::child c;
    ASSERT_TRUE(c.start(shell("echo ready; (sleep 1; touch " + survivor + ") & exit 0"))) << c.error();
    std::string line;
    EXPECT_TRUE(c.read_line(&line, 5s));
    EXPECT_EQ(line, "ready");
    EXPECT_FALSE(c.read_line(&line, 100ms));  // the background job holds the pipe open
    test_support::exit_status status = c.wait(10s);
    // Staying under 900 ms shows that wait() did not sit out the job's 1 s sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);

    // Sleeps past the moment at which a surviving job would have touched the file.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(std::ifstream(survivor).good());
}

}  // namespace
