/*
 * Checks how parse_report splits a report into keys and values.
 */
#include "tests/support/receiver_session.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseReport, TakesKeyValueLinesWithEitherLineEndAndSkipsTheRest)
{
    // "port COM6" and "noise" have no colon; verify's value keeps its own second colon.
    const test_support::report_map report =
        test_support::parse_report("port COM6\r\nsettings: speed=38400 raw=yes\r\nnoise\nverify: FAILED frame 1: x\nend: idle");
    EXPECT_EQ(report.size(), 3u);
    EXPECT_EQ(report.at("settings"), "speed=38400 raw=yes");
    EXPECT_EQ(report.at("verify"), "FAILED frame 1: x");
    EXPECT_EQ(report.at("end"), "idle");
}

}  // namespace
