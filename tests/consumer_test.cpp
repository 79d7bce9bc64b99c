// tests/standalone/consumer.c, built apart from the project, plays the
// computer at one end of a pseudo-terminal pair and this program plays the
// device at the other: it checks what arrives, feeds the reads with chosen
// timings and times them by the consumer's report of each. The consumer is
// either native (CONSUMER names it, and it opens the pty by its path) or a
// Windows program under Wine (ZAVARER_WINEPREFIX names the prefix too, and
// COM7 there leads to the pty).
#include "tests/pty_pair.h"
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr auto START_BOUND = 60s;  // Wine may have to start its services first
constexpr auto LINE_BOUND = 10s;
constexpr auto EXIT_BOUND = 10s;
constexpr int WINE_COM = 7;

const std::string WRITES = std::string("A") + "text" + std::string("\x00\x0A\xFF", 3);

class ConsumerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* path = std::getenv("CONSUMER");
        if (path == nullptr)
            GTEST_SKIP() << "CONSUMER names the consumer program to test";
        consumer_path_ = path;
        const char* prefix = std::getenv("ZAVARER_WINEPREFIX");
        if (prefix != nullptr)
            prefix_ = prefix;
        ASSERT_FALSE(pty.path().empty());
    }

    void TearDown() override
    {
        if (under_wine())
            std::remove(com_link().c_str());
    }

    bool under_wine() const { return !prefix_.empty(); }
    std::string com_link() const { return prefix_ + "/dosdevices/com" + std::to_string(WINE_COM); }

    // Starts the consumer with these read sizes and takes the bytes it sends first.
    void start(const std::vector<int>& sizes)
    {
        test_support::spawn_options options;
        if (under_wine()) {
            std::remove(com_link().c_str());
            ASSERT_EQ(symlink(pty.path().c_str(), com_link().c_str()), 0) << com_link();
            options.argv = {ZAVARER_WINE_RUN, prefix_, consumer_path_, "\\\\.\\COM" + std::to_string(WINE_COM)};
        } else {
            options.argv = {consumer_path_, pty.path()};
        }
        for (int size : sizes)
            options.argv.push_back(std::to_string(size));
        ASSERT_TRUE(consumer.start(options)) << consumer.error();
        writes = receive(WRITES.size(), START_BOUND);
        send_results = line();
    }

    // Exactly count bytes from the consumer, or what came of them within the bound.
    std::string receive(std::size_t count, clock_type::duration bound) const
    {
        const clock_type::time_point deadline = clock_type::now() + bound;
        std::string bytes;
        while (bytes.size() < count) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
            pollfd ready{pty.master(), POLLIN, 0};
            if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) != 1 || !(ready.revents & POLLIN))
                break;
            char chunk[4096];
            std::size_t wanted = std::min(sizeof chunk, count - bytes.size());
            ssize_t got = read(pty.master(), chunk, wanted);
            if (got <= 0)
                break;
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    // The consumer's next line of standard output, without its line end;
    // false when none came within the bound.
    bool line_within(std::string* text, std::chrono::milliseconds bound)
    {
        if (!consumer.read_line(text, bound))
            return false;
        if (!text->empty() && text->back() == '\r')  // Wine's console line end
            text->pop_back();
        return true;
    }

    std::string line()
    {
        std::string text;
        return line_within(&text, LINE_BOUND) ? text : "(no line)";
    }

    // The status queries and the switches, which find no modem lines, then
    // the last byte, unless the line is gone, and the end.
    void expect_the_end(bool line_is_there)
    {
        EXPECT_EQ(line(), "cts 0 dsr 0 dcd 0");
        if (line_is_there) {
            EXPECT_EQ(receive(1, 2s), "B");
        }
        test_support::exit_status status = consumer.wait(EXIT_BOUND);
        EXPECT_FALSE(status.timed_out);
        EXPECT_EQ(status.code, 0) << consumer.out();
        if (line_is_there) {
            EXPECT_EQ(receive(1, 50ms), "") << "after the last byte";
        }
    }

    Pty pty;
    test_support::child consumer;
    std::string writes;
    std::string send_results;

private:
    std::string consumer_path_;
    std::string prefix_;
};

TEST_F(ConsumerTest, AByteAnEmptyTextATextAndABufferArriveInOrder)
{
    start({});
    EXPECT_EQ(writes, WRITES);
    EXPECT_EQ(send_results, "byte 0 buffer 3");
    // Nothing more until the byte after the switches.
    expect_the_end(true);
}

// --- Reads ------------------------------------------------------------------

// One step of the device after the consumer has started its read: a pause,
// then bytes, or hanging up when there are none.
struct feed {
    int after_ms;
    std::string bytes;
};

struct read_case {
    const char* name;
    int size;
    std::vector<feed> feeds;
    std::string expected;  // what the read returns; not sent back after a hang-up
    // From the start of the read to the consumer's report. "At once" is
    // below 0.9 s: a read that waited for a second of silence takes longer.
    double min_seconds;
    double max_seconds;
    const char* not_under_wine;  // why the case cannot run there, if it cannot
};

void PrintTo(const read_case& c, std::ostream* out)
{
    *out << c.name;
}

std::string every_byte_value(std::size_t length)
{
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i)
        bytes += static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

class ConsumerReadTest : public ConsumerTest, public ::testing::WithParamInterface<read_case> {};

TEST_P(ConsumerReadTest, ReturnsWhatCameWhenItShould)
{
    const read_case& c = GetParam();
    if (c.not_under_wine != nullptr && under_wine())
        GTEST_SKIP() << c.not_under_wine;
    start({c.size});
    ASSERT_EQ(writes, WRITES);
    ASSERT_EQ(receive(1, LINE_BOUND), ">") << "the consumer did not start its read";

    // The pauses wait for the consumer's report, so that a read that ends
    // too soon is seen when it ends.
    const clock_type::time_point started = clock_type::now();
    std::string report;
    bool reported = false;
    bool hung_up = false;
    for (const feed& f : c.feeds) {
        reported = line_within(&report, std::chrono::milliseconds(f.after_ms));
        if (reported)
            break;
        if (f.bytes.empty()) {
            pty.close_master();
            hung_up = true;
        } else {
            ASSERT_TRUE(pty.send(f.bytes));
        }
    }
    if (!reported)
        report = line();
    const double seconds = std::chrono::duration<double>(clock_type::now() - started).count();
    std::printf("%s: the read took %.3f s\n", c.name, seconds);

    EXPECT_EQ(report, "read " + std::to_string(c.size) + ": " + std::to_string(c.expected.size()));
    EXPECT_GE(seconds, c.min_seconds);
    EXPECT_LT(seconds, c.max_seconds);
    if (!hung_up) {
        EXPECT_EQ(receive(c.expected.size(), 2s), c.expected);
    }
    expect_the_end(!hung_up);
}

const read_case READS[] = {
    {"ThreeOfFiveWaitingAtOnce", 3, {{0, "12345"}}, "123", 0, 0.9, nullptr},
    {"TwoOfSixtyFourAfterASecondOfSilence", 64, {{0, "ab"}}, "ab", 0.99, 3.0, nullptr},
    {"TheSilenceCountsFromTheLatestByte", 64, {{0, "ab"}, {600, "c"}}, "abc", 1.55, 3.6, nullptr},
    {"NothingWaitingBlocksUntilAByteComes", 1, {{1500, "x"}}, "x", 1.45, 3.0, nullptr},
    {"AThousandBytesAllCome", 1000, {{0, every_byte_value(1000)}}, every_byte_value(1000), 0, 0.9, nullptr},
    {"AHangUpDuringTheSilenceKeepsWhatCame", 64, {{0, "ab"}, {300, ""}}, "ab", 0, 0.9, nullptr},
    {"AHangUpBeforeTheFirstByteEndsTheReadAtOnce", 64, {{0, ""}}, "", 0, 0.9,
     "Wine's ReadFile on a pty that hung up reads nothing again and again until a byte comes"},
};

INSTANTIATE_TEST_SUITE_P(Reads, ConsumerReadTest, ::testing::ValuesIn(READS),
                         [](const ::testing::TestParamInfo<read_case>& param_info) { return param_info.param.name; });

}  // namespace
