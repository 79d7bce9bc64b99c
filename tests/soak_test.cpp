// Sixteen uploads at once, COM1 to COM16, each to a receiver and an image of
// its own, while every core is busy with other work: every byte of every
// image must arrive and no pause may come out short. The pacing figures
// under that load are printed for the record.
#include "tests/support/child.h"
#include "tests/support/receiver_log.h"
#include "tests/support/receiver_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::gap_figures;
using test_support::receiver_session;

constexpr std::size_t PORTS = 16;
constexpr auto UPLOAD_BOUND = 60s;  // the longest image, 999 bytes, is 8 frames: about 5.1 s
constexpr auto RECEIVER_BOUND = 10s;
const char LOAD_LIFETIME_S[] = "120";  // the load ends by itself should the test not end it

// How far the bytes may run ahead of the nominal schedule (see max_lead_ms):
// a reference byte is late by at most the 6 ms after a block byte and the
// time the next byte takes to arrive, a few milliseconds more on a loaded
// machine. Pauses cut short by more than that in all, the frame pause among
// them, show.
constexpr double LEAD_LIMIT_MS = 20;
// A late stamp makes one gap longer and the next shorter by as much, which
// leaves the median of the many data gaps (127 a frame) where the uploader
// put it: at or above nominal, less 0.05 ms for microsecond stamps and an
// uploader that pauses to the microsecond.
constexpr double DATA_MEDIAN_BELOW_MS = 0.05;

const char* const GAP_KINDS[] = {"after mode", "after block", "before data", "after frame"};
constexpr std::size_t DATA_GAPS = 2;

// A different size and content on every port: 384 bytes (3 frames) on COM1
// up to 999 bytes (8 frames, the last one short) on COM16.
std::string image_for(std::size_t slot)
{
    std::string image(384 + 41 * slot, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 31 + slot * 77) & 0xFF);
    return image;
}

std::string com(std::size_t slot)
{
    return "COM" + std::to_string(slot + 1);
}

struct gap_summary {
    double nominal_ms = 0;
    double lowest_median_ms = 1e9;
    double highest_median_ms = 0;
    double worst_p99_ms = 0;
    double worst_max_ms = 0;

    void add(const gap_figures& g)
    {
        nominal_ms = g.nominal_ms;
        lowest_median_ms = std::min(lowest_median_ms, g.median_ms);
        highest_median_ms = std::max(highest_median_ms, g.median_ms);
        worst_p99_ms = std::max(worst_p99_ms, g.p99_ms);
        worst_max_ms = std::max(worst_max_ms, g.max_ms);
    }
};

TEST(Soak, SixteenUploadsAtOnceOnABusyMachine)
{
    test_support::temp_dir dir;
    ASSERT_FALSE(dir.path().empty());
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::vector<std::unique_ptr<test_support::child>> load;
    for (long i = 0; i < cores; ++i) {
        load.push_back(std::make_unique<test_support::child>());
        test_support::spawn_options busy;
        busy.argv = {"timeout", LOAD_LIFETIME_S, "sh", "-c", "while :; do :; done"};
        ASSERT_TRUE(load.back()->start(busy)) << load.back()->error();
    }

    std::array<receiver_session, PORTS> receivers;
    std::array<std::string, PORTS> images;
    for (std::size_t i = 0; i < PORTS; ++i) {
        images[i] = dir.write_file(com(i) + ".bin", image_for(i));
        ASSERT_FALSE(images[i].empty());
        ASSERT_TRUE(receivers[i].start(ZAVARER_RECEIVER_PATH, dir.file(com(i)),
                                       {"--image", images[i], "--wait", "30000", "--log", dir.file(com(i) + ".log")}))
            << receivers[i].error();
    }

    const auto started = std::chrono::steady_clock::now();
    std::array<test_support::child, PORTS> uploads;
    for (std::size_t i = 0; i < PORTS; ++i) {
        test_support::spawn_options options;
        options.argv = {ZAVARER_PATH, std::to_string(i + 1), "0", images[i]};
        options.environment = {com(i) + "=" + receivers[i].link()};
        ASSERT_TRUE(uploads[i].start(options)) << uploads[i].error();
    }
    std::array<test_support::exit_status, PORTS> statuses;
    for (std::size_t i = 0; i < PORTS; ++i) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(started + UPLOAD_BOUND -
                                                                          std::chrono::steady_clock::now());
        statuses[i] = uploads[i].wait(std::max(left, std::chrono::milliseconds(0)));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (receiver_session& receiver : receivers)
        ASSERT_TRUE(receiver.finish(RECEIVER_BOUND)) << receiver.error();
    load.clear();

    std::array<gap_summary, 4> summaries;
    double worst_lead_ms = 0;
    long short_looking = 0;
    for (std::size_t i = 0; i < PORTS; ++i) {
        SCOPED_TRACE(com(i));
        const test_support::child& upload = uploads[i];
        const receiver_session& receiver = receivers[i];
        const std::size_t frames = (image_for(i).size() + 127) / 128;

        EXPECT_FALSE(statuses[i].timed_out);
        EXPECT_EQ(statuses[i].code, 0) << upload.out() << upload.err();
        EXPECT_EQ(upload.err(), "");
        EXPECT_EQ(receiver.value("verify"), "ok") << receiver.transcript();
        EXPECT_EQ(receiver.value("bytes"), std::to_string(frames * 130));

        for (std::size_t k = 0; k < summaries.size(); ++k) {
            gap_figures g{};
            ASSERT_TRUE(test_support::parse_gap(receiver.value(std::string("gap ") + GAP_KINDS[k]), &g))
                << receiver.transcript();
            summaries[k].add(g);
            if (k == DATA_GAPS) {
                EXPECT_GE(g.median_ms, g.nominal_ms - DATA_MEDIAN_BELOW_MS) << receiver.transcript();
            }
        }
        std::vector<test_support::logged_byte> log =
            test_support::read_receiver_log(dir.file(com(i) + ".log"));
        ASSERT_EQ(log.size(), frames * 130);
        const double lead_ms = test_support::max_lead_ms(log);
        EXPECT_LE(lead_ms, LEAD_LIMIT_MS) << receiver.transcript();
        worst_lead_ms = std::max(worst_lead_ms, lead_ms);
        short_looking += std::atol(receiver.value("short pauses").c_str());
    }

    std::printf("soak: %zu uploads of 384 to 999 bytes at once, %ld busy processes, %.1f s\n", PORTS, cores, seconds);
    // Stamp to stamp, so the pty's delivery is in these figures as well as the uploader's overshoot.
    std::printf("soak: gap          nominal  overshoot: medians from..to  worst p99  worst max  (ms)\n");
    for (std::size_t k = 0; k < summaries.size(); ++k) {
        const gap_summary& g = summaries[k];
        std::printf("soak: %-12s %8.0f %+17.3f..%+-8.3f %+9.3f %+10.3f\n", GAP_KINDS[k], g.nominal_ms,
                    g.lowest_median_ms - g.nominal_ms, g.highest_median_ms - g.nominal_ms,
                    g.worst_p99_ms - g.nominal_ms, g.worst_max_ms - g.nominal_ms);
    }
    std::printf("soak: most any upload ran ahead of its nominal schedule: %.3f ms (limit %.0f)\n", worst_lead_ms,
                LEAD_LIMIT_MS);
    std::printf("soak: single gaps under nominal - 0.2 ms, from late stamps: %ld\n", short_looking);
}

}  // namespace
