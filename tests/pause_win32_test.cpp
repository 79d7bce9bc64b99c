// The pause against the performance counter: never shorter than asked, also
// for the 1 ms pauses that are far below the system's default timer tick.
#include "uploader/pause.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

double elapsed_ms(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

class PauseTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(PauseTest, IsNeverShorterThanAsked)
{
    const unsigned milliseconds = GetParam();
    const int repetitions = milliseconds < 10 ? 200 : 3;
    for (int i = 0; i < repetitions; ++i) {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        pause_ms(milliseconds);
        double taken = elapsed_ms(start);
        ASSERT_GE(taken, milliseconds) << "pause " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Durations, PauseTest, ::testing::Values(0u, 1u, 5u, 500u));

}  // namespace
