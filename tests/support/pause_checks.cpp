/*
 * Turns gap lines of a receiver's report into non-fatal GoogleTest checks, so one bad kind does
 * not hide the others.
 */
#include "tests/support/pause_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace test_support {

gap_figures reported_gap(const receiver_session& receiver, const char* kind)
{
    const std::string value = receiver.value(std::string("gap ") + kind);
    gap_figures figures{};
    EXPECT_TRUE(parse_gap(value, &figures)) << kind << ": " << value;
    return figures;
}

void expect_median_pauses(const receiver_session& receiver, std::initializer_list<pause_bound> bounds)
{
    for (const pause_bound& p : bounds) {
        SCOPED_TRACE(p.kind);
        gap_figures g = reported_gap(receiver, p.kind);
        // A bound of {"after mode", 5, 3, 3} accepts medians from 2 to 8 ms, both included.
        EXPECT_GE(g.median_ms, p.nominal_ms - p.below_ms);
        EXPECT_LE(g.median_ms, p.nominal_ms + p.above_ms);
    }
}

}  // namespace test_support
