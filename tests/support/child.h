// Child processes for tests: start a program with arguments and extra
// environment, capture its output, and never wait on it without a bound.
//
//     test_support::spawn_options options;
//     options.argv = {ZAVARER_PATH, "3", "0", image};
//     options.environment = {"COM3=" + link};
//     test_support::run_result r = test_support::run(options, std::chrono::seconds(20));
//     EXPECT_EQ(r.status.code, 3) << r.err;
//
// Each child runs in a process group of its own, so that whatever it starts
// in turn ends with it: when it ends, when its deadline passes, or when the
// child object is destroyed while it runs. Standard input is /dev/null.
#ifndef TESTS_SUPPORT_CHILD_H
#define TESTS_SUPPORT_CHILD_H

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support {

struct spawn_options {
    // argv[0] is the program: a path, or a name looked up in PATH.
    std::vector<std::string> argv;
    // "NAME=value" entries that are added to the test's own environment or
    // replace the entry of the same name.
    std::vector<std::string> environment;
    // Where standard output and standard error go: a file created or
    // truncated at this path, or, when empty, a pipe that the child object
    // collects into out() and err().
    std::string stdout_path;
    std::string stderr_path;
};

struct exit_status {
    bool exited = false;     // ended by itself with exit status code
    int code = -1;
    int signal = 0;          // the signal that ended it, when it did not exit
    bool timed_out = false;  // killed because its deadline passed
};

class child {
public:
    child() = default;
    ~child();
    child(const child&) = delete;
    child& operator=(const child&) = delete;

    // False, with the reason in error(), when the program cannot be started.
    bool start(const spawn_options& options);

    // The next line of piped standard output, without its line feed. False
    // when none is complete within the timeout or the output ended first.
    bool read_line(std::string* line, std::chrono::milliseconds timeout);

    // Waits for the child to end, collecting piped output meanwhile. When the
    // timeout passes first, kills its process group and reaps it. When the
    // child ends by itself, what it left running in its group is killed too
    // and not waited for, nor is their output.
    exit_status wait(std::chrono::milliseconds timeout);

    // Sends a signal to the child alone.
    void send_signal(int signal_number);

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }
    // All piped output so far, lines taken by read_line included.
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    const std::string& error() const { return error_; }

private:
    bool collect(int timeout_ms);  // false when no pipe is open any more
    void drain_now();
    void close_pipes();

    pid_t pid_ = -1;
    int out_pipe_ = -1;
    int err_pipe_ = -1;
    std::string out_;
    std::string err_;
    std::size_t line_start_ = 0;
    std::string error_;
};

struct run_result {
    exit_status status;
    std::string out;    // piped standard output
    std::string err;    // piped standard error
    std::string error;  // why the program could not be started
};

// Starts a program, waits for it within timeout and returns what it did.
run_result run(const spawn_options& options, std::chrono::milliseconds timeout);

}  // namespace test_support

#endif
