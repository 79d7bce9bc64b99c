/*
 * Starts a receiver as a child process, learns its port from its first output line and, once it
 * has ended, parses its output into a map. The calls go in that order: value() and report() have
 * nothing to give before finish() has run.
 */
#include "tests/support/receiver_session.h"

#include <cstdio>

namespace test_support {

bool receiver_session::start(const std::string& receiver_path, const std::string& link_path,
                             const std::vector<std::string>& options, std::chrono::milliseconds timeout)
{
    std::vector<std::string> argv = {receiver_path, "--pty", "--link", link_path};
    argv.insert(argv.end(), options.begin(), options.end());
    if (!start_command(argv, timeout))
        return false;
    link_ = link_path;
    return true;
}

bool receiver_session::start_command(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)
{
    spawn_options spawn;
    spawn.argv = argv;
    if (!receiver_.start(spawn)) {
        error_ = receiver_.error();
        return false;
    }
    std::string line;
    if (!receiver_.read_line(&line, timeout) || line.compare(0, 5, "port ") != 0) {
        // Gives the receiver up to a second to end, killing it after that, so that the transcript
        // holds its last messages.
        status_ = receiver_.wait(std::chrono::seconds(1));
        error_ = "the receiver gave no port line:\n" + transcript();
        return false;
    }
    // The line is known to start with "port ", so back() never meets an empty string.
    if (line.back() == '\r')
        line.pop_back();
    port_ = line.substr(5);
    return true;
}

bool receiver_session::finish(std::chrono::milliseconds timeout)
{
    status_ = receiver_.wait(timeout);
    // Parsed even after a timeout, so report() then still offers the lines that did arrive.
    report_ = parse_report(receiver_.out());
    if (status_.timed_out)
        error_ = "the receiver did not end in time:\n" + transcript();
    else if (report_.count("bytes") == 0)
        error_ = "the receiver wrote no report:\n" + transcript();
    else
        return true;
    return false;
}

std::string receiver_session::value(const std::string& key) const
{
    auto found = report_.find(key);
    return found == report_.end() ? "" : found->second;
}

std::string receiver_session::transcript() const
{
    return receiver_.out() + receiver_.err();
}

report_map parse_report(const std::string& text)
{
    report_map report;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed still counts.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Splits at the first ": " only, so a value may itself contain one.
        std::size_t colon = line.find(": ");
        if (colon != std::string::npos)
            report[line.substr(0, colon)] = line.substr(colon + 2);
        start = end + 1;
    }
    return report;
}

bool parse_gap(const std::string& value, gap_figures* f)
{
    int consumed = 0;
    // %n is not counted among the 5 conversions. It stores the length matched, which must be the
    // whole value: trailing text is refused, and a missing final "ms" leaves consumed at 0.
    return std::sscanf(value.c_str(), "nominal %lf ms, min %lf median %lf p99 %lf max %lf ms%n", &f->nominal_ms,
                       &f->min_ms, &f->median_ms, &f->p99_ms, &f->max_ms, &consumed) == 5 &&
           static_cast<std::size_t>(consumed) == value.size();
}

}  // namespace test_support
