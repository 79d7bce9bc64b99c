// The real pause on the real clock: never shorter than asked, even when
// signals keep interrupting its sleep. How close it stays to the nominal
// length is the benchmark's business, not a test's.
#include "uploader/pause.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <ctime>
#include <sys/time.h>

namespace {

std::int64_t now_ns()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void ignore(int)
{
}

// SIGALRM every 300 us, without SA_RESTART, so that sleeps return early.
class InterruptedPause : public ::testing::Test {
protected:
    void SetUp() override
    {
        struct sigaction action = {};
        action.sa_handler = ignore;
        sigaction(SIGALRM, &action, &saved_);
        const itimerval every = {{0, 300}, {0, 300}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    void TearDown() override
    {
        const itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &saved_, nullptr);
    }

private:
    struct sigaction saved_;
};

TEST_F(InterruptedPause, NeverEndsBeforeItsLength)
{
    // The lengths of an upload, in its order, so the pause's own state sees
    // the same sequence it sees in a frame.
    const unsigned lengths[] = {5, 5, 1, 1, 1, 1, 1, 1, 1, 1, 500, 0};
    for (int round = 0; round < 3; ++round) {
        for (unsigned milliseconds : lengths) {
            const std::int64_t start = now_ns();
            pause_ms(milliseconds);
            const std::int64_t took = now_ns() - start;
            EXPECT_GE(took, static_cast<std::int64_t>(milliseconds) * 1000000)
                << "pause_ms(" << milliseconds << ") in round " << round;
        }
    }
}

}  // namespace
