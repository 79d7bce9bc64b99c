// GoogleTest checks of the pauses in a receiver's report, for suites that
// upload to a zavarer-receiver over a real line and so judge pauses by their
// medians with tolerances of their own.
//
//     test_support::expect_median_pauses(receiver, {{"after mode", 5, 3, 3}, {"after frame", 500, 3, 10}});
//     EXPECT_LE(test_support::reported_gap(receiver, "after frame").max_ms, 700);
#ifndef TESTS_SUPPORT_PAUSE_CHECKS_H
#define TESTS_SUPPORT_PAUSE_CHECKS_H

#include "tests/support/receiver_session.h"

#include <initializer_list>

namespace test_support {

struct pause_bound {
    const char* kind;  // as in the report's "gap <kind>" line
    double nominal_ms;
    double below_ms;  // how far under nominal its median may be
    double above_ms;
};

// The figures of the report's "gap <kind>" line; a failure, and zeros, when
// the report has no such line or it has no figures.
gap_figures reported_gap(const receiver_session& receiver, const char* kind);

// Each kind's median lies within its bounds around the nominal pause.
void expect_median_pauses(const receiver_session& receiver, std::initializer_list<pause_bound> bounds);

}  // namespace test_support

#endif
