// The lead over the nominal schedule must ignore what the pty's delivery
// does to the stamps and still see pauses that were cut short.
#include "tests/support/receiver_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using test_support::logged_byte;

constexpr std::size_t TWO_FRAMES = 260;
constexpr double OVERSHOOT_MS = 0.05;  // every pause a little long, as on a real machine

// Stamps of an upload whose pause before byte i is gap_ms(i).
std::vector<logged_byte> stamps(const std::function<double(std::size_t)>& gap_ms)
{
    std::vector<logged_byte> log;
    double at_ms = 0;
    for (std::size_t i = 0; i < TWO_FRAMES; ++i) {
        at_ms += i == 0 ? 0 : gap_ms(i) + OVERSHOOT_MS;
        log.push_back({static_cast<std::int64_t>(at_ms * 1000), 0x55});
    }
    return log;
}

std::vector<logged_byte> nominal_stamps()
{
    return stamps(test_support::nominal_gap_ms);
}

TEST(MaxLead, BytesHeldBackAndHandedOverTogetherAreNoLead)
{
    std::vector<logged_byte> log = nominal_stamps();
    for (std::size_t i = 10; i < 40; ++i)
        log[i].microseconds = log[40].microseconds;
    EXPECT_LT(test_support::max_lead_ms(log), 0.1);
}

TEST(MaxLead, LastByteOfAFrameStampedLateIsNoLead)
{
    std::vector<logged_byte> log = nominal_stamps();
    log[129].microseconds += 100000;
    EXPECT_LT(test_support::max_lead_ms(log), 0.1);
}

TEST(MaxLead, ShortFramePauseShows)
{
    std::vector<logged_byte> log = stamps([](std::size_t i) { return i == 130 ? 450.0 : test_support::nominal_gap_ms(i); });
    EXPECT_NEAR(test_support::max_lead_ms(log), 50, 1);
}

TEST(MaxLead, DataPausesCutShortAddUp)
{
    std::vector<logged_byte> log =
        stamps([](std::size_t i) { return i % 130 > 2 ? 0.8 : test_support::nominal_gap_ms(i); });
    EXPECT_GT(test_support::max_lead_ms(log), 15);
}

}  // namespace
