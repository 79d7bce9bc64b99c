/*
 * Runs a program through posix_spawn in a process group of its own and gathers its output from
 * pipes without blocking past a deadline. start() opens the pipes and spawns; read_line() and
 * wait() then both go through collect(), which polls the pipes and appends to out_ and err_, so
 * output taken in by one is there for the other. A positive pid_ means a child that is still to be
 * reaped, and the kill calls depend on that. wait() or the destructor does the reaping.
 */
#include "tests/support/child.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

namespace {

using clock = std::chrono::steady_clock;

// The test's environment with the extra entries added or replacing their namesakes.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra)
{
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string current = *entry;
        // The name keeps its '=', so that an extra "PATH=x" replaces "PATH=..." but leaves
        // "PATHEXT=..." alone.
        std::string name = current.substr(0, current.find('=') + 1);
        bool replaced = false;
        for (const std::string& e : extra)
            replaced = replaced || e.compare(0, name.size(), name) == 0;
        if (!replaced)
            merged.push_back(current);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

// Builds the null-terminated array that posix_spawnp takes. The pointers lead into the strings of
// texts, which must stay alive and unchanged while the array is in use.
std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

// Either a file at path or the write end of a new pipe, whose read end goes to *read_end.
bool route_output(posix_spawn_file_actions_t* actions, int target, const std::string& path, int* read_end,
                  int* write_end)
{
    if (!path.empty())
        return posix_spawn_file_actions_addopen(actions, target, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) == 0;
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    // The spawned program must not inherit the read end. Non-blocking mode is what lets
    // read_available() read until the pipe is empty and come back instead of hanging there.
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    *read_end = ends[0];
    *write_end = ends[1];
    return posix_spawn_file_actions_adddup2(actions, ends[1], target) == 0 &&
           posix_spawn_file_actions_addclose(actions, ends[1]) == 0;
}

// Rounds down to whole milliseconds and stops at 0, because poll() would take a negative timeout
// as no limit.
int milliseconds_until(clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Reads what the pipe holds now into text; false at its end or on an error.
bool read_available(int fd, std::string* text)
{
    char chunk[4096];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0) {
            text->append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        // EAGAIN means the pipe is empty but still has a writer. A read of 0 means that the last
        // writer has closed it, and gives false.
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

exit_status status_of(int wait_status)
{
    exit_status status;
    status.exited = WIFEXITED(wait_status);
    if (status.exited)
        status.code = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status))
        status.signal = WTERMSIG(wait_status);
    return status;
}

}  // namespace

child::~child()
{
    // The guard matters: with pid_ at -1 there is no group to address. Killing comes first, so
    // that the blocking waitpid() cannot last as long as the program would.
    if (running()) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close_pipes();
}

bool child::start(const spawn_options& options)
{
    if (running() || options.argv.empty()) {
        error_ = running() ? "already running" : "no program given";
        return false;
    }
    out_.clear();
    err_.clear();
    line_start_ = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int out_write = -1;
    int err_write = -1;
    bool routed = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                  route_output(&actions, 1, options.stdout_path, &out_pipe_, &out_write) &&
                  route_output(&actions, 2, options.stderr_path, &err_pipe_, &err_write);

    // Its own process group, default signal handling and nothing blocked,
    // whatever the test itself has set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Group 0 makes the child the leader of a new group whose id is its own pid, which is why
    // kill(-pid_, ...) reaches it and its descendants in that group.
    posix_spawnattr_setpgroup(&attributes, 0);
    // Each attribute set above takes effect only when its flag is given here.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> arguments = options.argv;
    std::vector<std::string> environment = merged_environment(options.environment);
    // posix_spawnp returns the error number itself, whereas a failed pipe() leaves it in errno.
    // The pointer arrays are temporaries that last until the call is over.
    int failure = routed ? posix_spawnp(&pid_, arguments[0].c_str(), &actions, &attributes,
                                        pointers_to(arguments).data(), pointers_to(environment).data())
                         : errno;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write ends, or the pipes would never report their end after
    // the child closes its own.
    for (int fd : {out_write, err_write})
        if (fd >= 0)
            close(fd);
    if (!routed || failure != 0) {
        error_ = "cannot start " + arguments[0] + ": " + std::strerror(failure);
        pid_ = -1;
        close_pipes();
        return false;
    }
    return true;
}

// Does one poll of the pipes still open and reads what is ready. True also covers a timeout or an
// interrupted poll, so callers must watch their own deadline.
bool child::collect(int timeout_ms)
{
    pollfd pipes[2];
    std::string* texts[2];
    int* fds[2];
    nfds_t count = 0;
    for (auto [fd, text] : {std::pair<int*, std::string*>{&out_pipe_, &out_}, {&err_pipe_, &err_}}) {
        if (*fd < 0)
            continue;
        pipes[count] = pollfd{*fd, POLLIN, 0};
        texts[count] = text;
        // Closed pipes are skipped, so slot 0 may be standard error; fds and texts lead from a
        // slot back to its members.
        fds[count++] = fd;
    }
    if (count == 0)
        return false;
    if (poll(pipes, count, timeout_ms) <= 0)
        return true;
    // Any event counts, not just POLLIN: a hangup with nothing left to read must reach read() as
    // well, so that the pipe gets closed here.
    for (nfds_t i = 0; i < count; ++i)
        if (pipes[i].revents != 0 && !read_available(*fds[i], texts[i])) {
            close(*fds[i]);
            *fds[i] = -1;
        }
    return true;
}

// Picks up what was written between the last collect() and the end of the child. It does not wait
// for the pipes to end, since a descendant may still hold them.
void child::drain_now()
{
    for (auto [fd, text] : {std::pair<int*, std::string*>{&out_pipe_, &out_}, {&err_pipe_, &err_}})
        if (*fd >= 0)
            read_available(*fd, text);
}

void child::close_pipes()
{
    for (int* fd : {&out_pipe_, &err_pipe_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

bool child::read_line(std::string* line, std::chrono::milliseconds timeout)
{
    const clock::time_point deadline = clock::now() + timeout;
    for (;;) {
        std::size_t end = out_.find('\n', line_start_);
        if (end != std::string::npos) {
            *line = out_.substr(line_start_, end - line_start_);
            // Only the position moves, the text stays in out_: after "ready\n" is taken from the
            // start, the next search begins at index 6.
            line_start_ = end + 1;
            return true;
        }
        int left = milliseconds_until(deadline);
        // An ended standard output stops the wait at once, even while standard error is still
        // open.
        if (out_pipe_ < 0 || left == 0 || !collect(left))
            return false;
    }
}

exit_status child::wait(std::chrono::milliseconds timeout)
{
    if (!running())
        return exit_status{};
    const clock::time_point deadline = clock::now() + timeout;
    // Short slices: the pipes may stay open in descendants after the child ends.
    constexpr int SLICE_MS = 20;
    for (;;) {
        int left = milliseconds_until(deadline);
        int slice = left < SLICE_MS ? left : SLICE_MS;
        // With no pipe open collect() returns immediately, so this sleeps for the slice instead of
        // spinning.
        if (!collect(slice) && slice > 0)
            poll(nullptr, 0, slice);
        int wait_status = 0;
        if (waitpid(pid_, &wait_status, WNOHANG) == pid_) {
            kill(-pid_, SIGKILL);  // whatever it left running in its group
            pid_ = -1;
            drain_now();
            return status_of(wait_status);
        }
        // Tested only after waitpid(), so that a timeout of 0 still notices a child that has
        // already ended.
        if (left == 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &wait_status, 0);
            pid_ = -1;
            drain_now();
            exit_status status = status_of(wait_status);
            status.timed_out = true;
            return status;
        }
    }
}

void child::send_signal(int signal_number)
{
    // Without this check pid_ could be -1, and kill(-1, ...) signals every process the caller is
    // permitted to signal.
    if (running())
        kill(pid_, signal_number);
}

run_result run(const spawn_options& options, std::chrono::milliseconds timeout)
{
    child c;
    run_result result;
    if (!c.start(options)) {
        result.error = c.error();
        return result;
    }
    result.status = c.wait(timeout);
    result.out = c.out();
    result.err = c.err();
    return result;
}

}  // namespace test_support
