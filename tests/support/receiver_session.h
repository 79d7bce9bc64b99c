// A zavarer-receiver on a pseudo-terminal pair, for tests that upload to it.
//
//     test_support::receiver_session receiver;
//     ASSERT_TRUE(receiver.start(ZAVARER_RECEIVER_PATH, dir.file("com3"), {"--image", image}))
//         << receiver.error();
//     ... run the uploader with COM3=<dir>/com3 ...
//     ASSERT_TRUE(receiver.finish(std::chrono::seconds(10))) << receiver.error();
//     EXPECT_EQ(receiver.value("verify"), "ok");
//     test_support::gap_figures data;
//     ASSERT_TRUE(test_support::parse_gap(receiver.value("gap before data"), &data));
//
// The receiver ends by itself (after the expected frames, after --idle ms of
// silence, or when nothing came within --wait ms); finish() only bounds the
// wait for that and kills it when the bound passes.
#ifndef TESTS_SUPPORT_RECEIVER_SESSION_H
#define TESTS_SUPPORT_RECEIVER_SESSION_H

#include "tests/support/child.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace test_support {

using report_map = std::map<std::string, std::string>;

class receiver_session {
public:
    // Runs receiver_path --pty --link link_path with the extra options and
    // waits up to timeout for its "port <slave path>" line; once start()
    // returns true, link_path leads to the slave. False, with the reason in
    // error(), otherwise.
    bool start(const std::string& receiver_path, const std::string& link_path,
               const std::vector<std::string>& options = {},
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Runs a receiver by a command line of its own (argv[0] the program):
    // in --device mode, or under Wine. Waits the same way for its "port"
    // line, whose port then is what port() gives.
    bool start_command(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

    // Waits up to timeout for the receiver to end and reads its report.
    // False, with the reason in error(), when it had to be killed or wrote
    // no report.
    bool finish(std::chrono::milliseconds timeout);

    const std::string& port() const { return port_; }
    const std::string& link() const { return link_; }
    const exit_status& status() const { return status_; }
    const report_map& report() const { return report_; }
    // The value of one report line, "" when the report has no such line.
    std::string value(const std::string& key) const;
    // The whole standard output and standard error, for failure messages.
    std::string transcript() const;
    const std::string& error() const { return error_; }

private:
    child receiver_;
    std::string port_;
    std::string link_;
    exit_status status_;
    report_map report_;
    std::string error_;
};

// "key: value" lines into a map; other lines are skipped. A \r before the
// line feed (Wine's console line end) is not part of the value.
report_map parse_report(const std::string& text);

// A gap line's value: "nominal 5 ms, min 5.061 median 5.072 p99 5.130 max 5.200 ms".
struct gap_figures {
    double nominal_ms;
    double min_ms;
    double median_ms;
    double p99_ms;
    double max_ms;
};

// False when the value does not have that form (it is "nominal 5 ms, none"
// when no such gap came).
bool parse_gap(const std::string& value, gap_figures* figures);

}  // namespace test_support

#endif
