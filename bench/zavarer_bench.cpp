// The pacing benchmark: the same upload by the tool and by two baselines,
// each to a pseudo-terminal of its own, measured inside the uploading
// process from the return of one write to the start of the next.
//
//     zavarer-bench [--frames N] [--python PATH] [--wine EXE [--wine-prefix DIR]]
//
// The baselines are the tool's own upload code pausing with a plain relative
// nanosleep, and a pyserial script. --wine measures a Windows build of
// zavarer-bench-upload under Wine in place of the native one, in the prefix
// DIR (by default $WINEPREFIX, else ~/.wine).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Writes 0 and 1 open a frame and writes 2 to 129 carry its FRAME_DATA bytes, one byte to a write.
constexpr std::size_t FRAME_WRITES = 130;
constexpr int FRAME_DATA = 128;
// The sum of one frame's nominal gaps: 5 + 6 + 127 * 1 + 500. It has to change together with
// GAP_NOMINAL_MS and FRAME_WRITES, or every overshoot shifts.
constexpr double FRAME_PAUSES_MS = 638;
constexpr double OVERSHOOT_TARGET_MS = 0.64;
// A fraction of the wall time, like figures::cpu_share; both are multiplied by 100 only for
// printing.
constexpr double CPU_TARGET = 0.03;

// Where a gap sits in a frame, and how long its pauses add up to.
enum gap_kind { AFTER_MODE, AFTER_BLOCK, BEFORE_DATA, AFTER_FRAME, GAP_KINDS };
const char* const GAP_NAMES[GAP_KINDS] = {"after mode", "after block", "before data", "after frame"};
// Indexed by gap_kind, as GAP_NAMES is, so both must keep the order of the enum.
const double GAP_NOMINAL_MS[GAP_KINDS] = {5, 6, 1, 500};

// Takes the index of a write within its frame, 0 to 129. Writes 2 to 128 are each followed by
// another data byte, which gives 127 BEFORE_DATA gaps a frame against one of each other kind.
gap_kind kind_of_gap_after(std::size_t write_in_frame)
{
    if (write_in_frame == 0)
        return AFTER_MODE;
    if (write_in_frame == 1)
        return AFTER_BLOCK;
    return write_in_frame == FRAME_WRITES - 1 ? AFTER_FRAME : BEFORE_DATA;
}

struct spread {
    double median = 0;
    double p99 = 0;
    double max = 0;
    double min = 0;
};

// Takes its own copy because it sorts. An empty input gives all zeros.
spread spread_of(std::vector<double> values)
{
    spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    // Nearest rank: 1270 values give ceil(1257.3) = 1258, so index 1257. With fewer than 100
    // values this is the maximum, as it is for the once-a-frame gaps of a ten-frame run.
    s.p99 = values[static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n))) - 1];
    s.max = values.back();
    s.min = values.front();
    return s;
}

// What one contender's report says: every write and the open and close
// around them on one monotonic clock, in nanoseconds.
struct report {
    // Not a success until the file says so: a report without a status line fails in analyse.
    int status = -1;
    std::int64_t open_ns = 0;
    std::vector<std::int64_t> write_start_ns;
    std::vector<std::int64_t> write_end_ns;
    std::int64_t close_start_ns = 0;
    std::int64_t close_end_ns = 0;
    std::int64_t cpu_ns = 0;
    long peak_kib = 0;
    // Negative means not counted; the table then shows a dash and the target is left undecided.
    long allocations = -1;
};

// Reads lines of a key and one number, or two for "write" and "close". Unknown keys with one
// number are skipped. Returns true only if the allocations line was reached.
bool read_report(const std::string& path, report* r)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    char key[32];
    long long a = 0;
    long long b = 0;
    bool complete = false;
    // The width of 31 leaves room for the terminator in key. The loop ends at the end of the file
    // or at the first line that does not fit.
    while (std::fscanf(file, "%31s %lld", key, &a) == 2) {
        const std::string k = key;
        if (k == "write" || k == "close") {
            if (std::fscanf(file, "%lld", &b) != 1)
                break;
            if (k == "write") {
                r->write_start_ns.push_back(a);
                r->write_end_ns.push_back(b);
            } else {
                r->close_start_ns = a;
                r->close_end_ns = b;
            }
        } else if (k == "status") {
            r->status = static_cast<int>(a);
        } else if (k == "open") {
            r->open_ns = a;
        } else if (k == "cpu_ns") {
            r->cpu_ns = a;
        } else if (k == "peak_kib") {
            r->peak_kib = static_cast<long>(a);
        } else if (k == "allocations") {
            r->allocations = static_cast<long>(a);
            // The uploader writes this line last, so its presence shows that the report was not
            // cut short.
            complete = true;
        }
    }
    std::fclose(file);
    return complete;
}

// What the table shows of one contender. drain adds to bytes_on_line during the run; analyse fills
// in the rest, or sets failure and leaves the figures at their defaults.
struct figures {
    std::string failure;  // empty when the contender ran to the end
    spread gaps[GAP_KINDS];
    spread period;
    spread overshoot;
    int gap_count = 0;
    int short_pauses = 0;
    double cpu_share = 0;
    long peak_kib = 0;
    long allocations = -1;
    long bytes_on_line = 0;
};

double ms_of(std::int64_t ns)
{
    return static_cast<double>(ns) / 1e6;
}

// Turns the raw times into gaps, periods and overshoots, frame by frame. Expects a fresh *f, since
// the counters are added to, and frames of at least 1.
void analyse(const report& r, int frames, figures* f)
{
    const std::size_t writes = r.write_start_ns.size();
    // A wrong number of writes would shift the frame boundaries and put gaps under the wrong kind.
    // The check also ensures there is a first write, which the iterator arithmetic below relies
    // on.
    if (r.status != 0 || writes != static_cast<std::size_t>(frames) * FRAME_WRITES) {
        f->failure = "status " + std::to_string(r.status) + " after " + std::to_string(writes) + " writes";
        return;
    }
    // What follows the last pause is the close.
    std::vector<std::int64_t> next_start_ns(r.write_start_ns.begin() + 1, r.write_start_ns.end());
    // Now next_start_ns[i] is the start of whatever follows write i, for the last write too.
    next_start_ns.push_back(r.close_start_ns);

    std::vector<double> gaps[GAP_KINDS];
    std::vector<double> periods;
    std::vector<double> overshoots;
    for (std::size_t first = 0; first < writes; first += FRAME_WRITES) {
        double gap_sum_ms = 0;
        for (std::size_t i = first; i < first + FRAME_WRITES; ++i) {
            const gap_kind kind = kind_of_gap_after(i - first);
            // From the return of one write to the start of the next, so time spent inside the
            // writes themselves does not count as pause.
            const std::int64_t gap_ns = next_start_ns[i] - r.write_end_ns[i];
            gaps[kind].push_back(ms_of(gap_ns));
            gap_sum_ms += ms_of(gap_ns);
            // Compared in whole nanoseconds so that rounding cannot hide a short pause.
            if (gap_ns < static_cast<std::int64_t>(GAP_NOMINAL_MS[kind] * 1e6))
                ++f->short_pauses;
            ++f->gap_count;
        }
        // Start of a frame to start of the next, or to the close for the last frame. Unlike the
        // sum of the gaps, this includes the time spent in the writes.
        periods.push_back(ms_of(next_start_ns[first + FRAME_WRITES - 1] - r.write_start_ns[first]));
        // Gaps that add up to 638.5 ms give an overshoot of 0.5 ms.
        overshoots.push_back(gap_sum_ms - FRAME_PAUSES_MS);
    }
    for (int kind = 0; kind < GAP_KINDS; ++kind)
        f->gaps[kind] = spread_of(gaps[kind]);
    f->period = spread_of(periods);
    f->overshoot = spread_of(overshoots);
    // CPU time over the wall time from open to the end of the close. Time asleep counts in the
    // divisor, so 0.02 means 20 ms of CPU per second of upload.
    f->cpu_share = static_cast<double>(r.cpu_ns) / static_cast<double>(r.close_end_ns - r.open_ns);
    f->peak_kib = r.peak_kib;
    f->allocations = r.allocations;
}

// A pseudo-terminal pair for one contender. The bench keeps a descriptor of
// the slave open so that the master never sees a hang-up between the
// contender's open and close.
struct pty_pair {
    // -1 marks a descriptor that was not opened, which close_pty goes by.
    int master = -1;
    int slave = -1;
    std::string slave_path;
};

// On failure the master may already be open, so the caller has to call close_pty whatever the
// result.
bool open_pty(pty_pair* p)
{
    p->master = posix_openpt(O_RDWR | O_NOCTTY);
    // Close-on-exec keeps the bench's end out of the contender. The slave cannot be opened until
    // grantpt and unlockpt have run.
    if (p->master < 0 || fcntl(p->master, F_SETFD, FD_CLOEXEC) != 0 || grantpt(p->master) != 0 ||
        unlockpt(p->master) != 0)
        return false;
    // ptsname returns a static buffer that a later call may overwrite, hence the copy in
    // slave_path.
    const char* name = ptsname(p->master);
    if (name == nullptr)
        return false;
    p->slave_path = name;
    p->slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    return p->slave >= 0;
}

void close_pty(pty_pair* p)
{
    if (p->slave >= 0)
        close(p->slave);
    if (p->master >= 0)
        close(p->master);
}

struct contender {
    const char* name;
    std::vector<std::string> command;  // the report path is appended
    std::string wine_prefix;           // where COM3 is mapped, when run under Wine
};

// Wine maps COM3 through a symbolic link in its prefix.
bool map_wine_com3(const std::string& prefix, const std::string& slave_path)
{
    const std::string devices = prefix + "/dosdevices";
    const std::string link = devices + "/com3";
    // The results of both mkdir calls are ignored because the directories usually exist already;
    // if one is really missing, symlink fails and reports it.
    mkdir(prefix.c_str(), 0777);
    mkdir(devices.c_str(), 0777);
    // symlink does not replace an existing name, and the link of an earlier run points to a
    // pseudo-terminal of that run.
    unlink(link.c_str());
    return symlink(slave_path.c_str(), link.c_str()) == 0;
}

// Waits up to timeout_ms for the first bytes, then takes what is already there without waiting,
// and adds the count to bytes_on_line.
void drain(int master, int timeout_ms, figures* f)
{
    pollfd line = {master, POLLIN, 0};
    char bytes[512];
    ssize_t count = 0;
    while (poll(&line, 1, timeout_ms) > 0 && (line.revents & POLLIN) &&
           (count = read(master, bytes, sizeof bytes)) > 0) {
        f->bytes_on_line += count;
        // With the wait left at 20 ms, data bytes arriving every millisecond would hold the loop
        // here for a whole block, and the caller could not check its deadline.
        timeout_ms = 0;
    }
}

// Runs the contender to its end or its deadline, reading everything it
// writes to the line meanwhile.
void run_contender(const contender& c, const std::string& report_path, int frames, figures* f)
{
    pty_pair pty;
    if (!open_pty(&pty) || (!c.wine_prefix.empty() && !map_wine_com3(c.wine_prefix, pty.slave_path))) {
        f->failure = std::string("no pseudo-terminal: ") + std::strerror(errno);
        close_pty(&pty);
        return;
    }
    // The contenders share this path. A report left by the one before would otherwise be taken for
    // the result of one that wrote none.
    std::remove(report_path.c_str());
    std::vector<std::string> arguments = c.command;
    arguments.push_back(report_path);
    std::vector<char*> argv;
    // The pointers go into the strings of arguments, so that vector must not grow or change after
    // this point.
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        // The contender's standard output is discarded to keep it out of the table; its standard
        // error stays visible.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        // The slave's path differs from run to run, so the contender gets it through its
        // environment.
        setenv("COM3", pty.slave_path.c_str(), 1);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "zavarer-bench: cannot run %s: %s\n", argv[0], std::strerror(errno));
        // Reached only when execvp fails. _exit leaves out the exit handlers and stdio buffers
        // inherited from the bench. The parent then finds no report and gives exit status 127 as
        // the failure.
        _exit(127);
    }
    if (child < 0) {
        f->failure = std::string("cannot fork: ") + std::strerror(errno);
        close_pty(&pty);
        return;
    }

    // Under Wine the first run of a session may have to make the prefix first.
    const std::time_t deadline = std::time(nullptr) + frames * 2 + (c.wine_prefix.empty() ? 30 : 330);
    int status = 0;
    pid_t ended = 0;
    // Ten frames take 6.4 s at nominal pace and are allowed 50 s, or 350 s under Wine. drain is
    // also the wait of this loop, and it keeps the line from filling up, which would block the
    // contender's writes and distort its times.
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::time(nullptr) <= deadline)
        drain(pty.master, 20, f);
    // Still running at the deadline. The second waitpid reaps the killed child but leaves ended at
    // 0, which the choice of failure below depends on.
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    // Picks up what was written between the last drain and the exit; it has to come before the
    // close, which discards unread bytes.
    drain(pty.master, 0, f);
    close_pty(&pty);

    report r;
    if (ended == 0)
        f->failure = "killed at its deadline";
    else if (!WIFEXITED(status))
        f->failure = "ended by signal " + std::to_string(WTERMSIG(status));
    else if (!read_report(report_path, &r))
        f->failure = "exit status " + std::to_string(WEXITSTATUS(status)) + ", no complete report";
    else
        analyse(r, frames, f);
}

// Random bytes: every value that a line with processing left on would
// alter or eat comes up within a few frames.
bool write_image(const std::string& path, int frames)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // The fixed seed gives the same image in every run, so results can be compared.
    std::uint32_t state = 1;
    for (int i = 0; i < frames * FRAME_DATA; ++i) {
        state = state * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat quickly: the lowest
        // byte has a period of 256.
        std::fputc(static_cast<int>(state >> 24), file);
    }
    // The last buffered bytes reach the file only here, so the result of the close counts as that
    // of the write.
    return std::fclose(file) == 0;
}

// Gives ", " and the model of the first CPU listed, ready to follow the CPU count in the heading,
// or an empty string where /proc/cpuinfo or its "model name" line is absent.
std::string cpu_model()
{
    std::FILE* file = std::fopen("/proc/cpuinfo", "r");
    if (file == nullptr)
        return "";
    char line[256];
    std::string model;
    while (model.empty() && std::fgets(line, sizeof line, file) != nullptr) {
        const char* colon = std::strchr(line, ':');
        if (std::strncmp(line, "model name", 10) == 0 && colon != nullptr) {
            // Skips the colon and the blank after it; the next line removes the newline that fgets
            // keeps.
            model = std::string(", ") + (colon + 2);
            model.erase(model.find_last_not_of('\n') + 1);
        }
    }
    std::fclose(file);
    return model;
}

void print_heading(int frames)
{
    utsname system;
    uname(&system);
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    std::printf("Pacing benchmark, %s, %s %s %s, %ld CPUs%s\n", date, system.sysname, system.release, system.machine,
                sysconf(_SC_NPROCESSORS_ONLN), cpu_model().c_str());
    std::printf("%d frames (%d bytes) to a pseudo-terminal per contender; gaps run from the return of one\n"
                "write to the start of the next, measured in the uploading process. A ratio is the first\n"
                "contender's figure over the baseline's; for times with a nominal length, of the time beyond it.\n\n",
                frames, frames * FRAME_DATA);
}

// Contender 0 is the one under test and the others are its baselines; the ratios, the targets and
// the exit status rely on that order.
constexpr int CONTENDERS = 3;
// Zero would not do as the marker, because the overshoot rows have a real nominal of 0.
constexpr double NO_NOMINAL = -1;

// One line of the table: a figure of each contender, and the first one's
// ratios to the two baselines.
template <typename Figure>
void print_row(const char* label, const char* unit, double nominal, const figures* f, const char* format,
               bool with_ratio, Figure figure)
{
    std::printf("%-22s %-4s", label, unit);
    if (nominal == NO_NOMINAL)
        std::printf(" %8s", "");
    else
        std::printf(" %8.3f", nominal);
    const double base = nominal == NO_NOMINAL ? 0 : nominal;
    for (int i = 0; i < CONTENDERS; ++i) {
        // NaN stands for "no figure", from a failed contender or from the figure function itself,
        // and is printed as a dash.
        const double value = f[i].failure.empty() ? figure(f[i]) : std::nan("");
        if (std::isnan(value))
            std::printf(" %10s", "-");
        else
            std::printf(format, value);
        if (i == 0)
            continue;
        const double tool = f[0].failure.empty() ? figure(f[0]) : std::nan("");
        // Padded to its column but for the last, so that no line ends in blanks.
        const int width = i + 1 < CONTENDERS ? 6 : 0;
        // Only the excess over the nominal is compared: at a nominal 5 ms, 5.1 against 5.4 gives
        // 0.1 / 0.4, printed as x0.250. Without a nominal, base is 0 and the whole figures are
        // divided.
        const double ratio = (tool - base) / (value - base);
        // A baseline exactly at its nominal or below it has no excess to divide by, so its ratio
        // is left blank.
        if (with_ratio && !std::isnan(value) && !std::isnan(tool) && value - base > 0)
            std::printf(ratio < 10 ? "  x%-*.3f" : "  x%-*.1f", width, ratio);
        else if (width > 0)
            std::printf("  %-7s", "");
    }
    std::printf("\n");
}

void print_table(const contender* c, const figures* f)
{
    std::printf("%-22s %-4s %8s", "", "", "nominal");
    // The ratio heading between two columns is nine characters wide, like the cells of print_row,
    // and contender 0 has none.
    for (int i = 0; i < CONTENDERS; ++i)
        std::printf(" %10s%s", c[i].name, i == 0 ? "" : i + 1 < CONTENDERS ? "  ratio  " : "  ratio");
    std::printf("\n");
    for (int kind = 0; kind < GAP_KINDS; ++kind) {
        const std::string label = std::string("gap ") + GAP_NAMES[kind];
        const double nominal = GAP_NOMINAL_MS[kind];
        print_row(label.c_str(), "med", nominal, f, " %10.3f", true, [kind](const figures& x) { return x.gaps[kind].median; });
        // Rows with an empty label continue the one above.
        print_row("", "p99", nominal, f, " %10.3f", true, [kind](const figures& x) { return x.gaps[kind].p99; });
        print_row("", "max", nominal, f, " %10.3f", true, [kind](const figures& x) { return x.gaps[kind].max; });
        print_row("", "min", nominal, f, " %10.3f", true, [kind](const figures& x) { return x.gaps[kind].min; });
    }
    // The nominal covers the pauses alone, so time spent in the writes shows up as excess here but
    // not in the overshoot rows.
    print_row("frame period", "med", FRAME_PAUSES_MS, f, " %10.3f", true, [](const figures& x) { return x.period.median; });
    print_row("", "max", FRAME_PAUSES_MS, f, " %10.3f", true, [](const figures& x) { return x.period.max; });
    print_row("overshoot per frame", "med", 0, f, " %10.3f", true, [](const figures& x) { return x.overshoot.median; });
    print_row("", "max", 0, f, " %10.3f", true, [](const figures& x) { return x.overshoot.max; });
    print_row("CPU share of wall", "%", NO_NOMINAL, f, " %10.2f", true, [](const figures& x) { return 100 * x.cpu_share; });
    print_row("peak memory", "KiB", NO_NOMINAL, f, " %10.0f", true,
              [](const figures& x) { return static_cast<double>(x.peak_kib); });
    // A count that was not taken becomes NaN, so that it shows as a dash and not as -1.
    print_row("allocations in upload", "", NO_NOMINAL, f, " %10.0f", false, [](const figures& x) {
        return x.allocations < 0 ? std::nan("") : static_cast<double>(x.allocations);
    });
    print_row("pauses under nominal", "", NO_NOMINAL, f, " %10.0f", false,
              [](const figures& x) { return static_cast<double>(x.short_pauses); });
    print_row("bytes on the line", "", NO_NOMINAL, f, " %10.0f", false,
              [](const figures& x) { return static_cast<double>(x.bytes_on_line); });
    for (int i = 0; i < CONTENDERS; ++i)
        if (!f[i].failure.empty())
            std::printf("%s failed: %s\n", c[i].name, f[i].failure.c_str());
}

void print_targets(const contender& c, const figures& f, long expected_bytes)
{
    if (!f.failure.empty())
        return;
    // Indexed by a comparison: false picks MISSED, true picks met.
    const char* verdict[] = {"MISSED", "met"};
    std::printf("\nTargets for %s:\n", c.name);
    std::printf("  no pause under its nominal length      %-6s (%d of %d)\n", verdict[f.short_pauses == 0],
                f.short_pauses, f.gap_count);
    std::printf("  overshoot per frame <= %.2f ms median  %-6s (%.3f ms)\n", OVERSHOOT_TARGET_MS,
                verdict[f.overshoot.median <= OVERSHOOT_TARGET_MS], f.overshoot.median);
    std::printf("  CPU <= %.0f%% of the wall time             %-6s (%.2f%%)\n", 100 * CPU_TARGET,
                verdict[f.cpu_share <= CPU_TARGET], 100 * f.cpu_share);
    if (f.allocations < 0)
        std::printf("  no allocation in the upload            not seen on this platform\n");
    else
        std::printf("  no allocation in the upload            %-6s (%ld)\n", verdict[f.allocations == 0], f.allocations);
    std::printf("  every byte on the line                 %-6s (%ld of %ld)\n", verdict[f.bytes_on_line == expected_bytes],
                f.bytes_on_line, expected_bytes);
}

}  // namespace

// Exits with 2 for bad usage or a failed setup, and otherwise with 0 or 1 by the result of
// contender 0 alone; a failing baseline only shows in the table.
int main(int argc, char** argv)
{
    int frames = 10;
    // The bare name is looked up in PATH by execvp when the contender is started.
    std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::string wine_exe;
    const char* home = std::getenv("HOME");
    std::string wine_prefix = std::getenv("WINEPREFIX") != nullptr ? std::getenv("WINEPREFIX")
                                                                   : std::string(home != nullptr ? home : "") + "/.wine";
    // An option without its value fails the i + 1 < argc test and ends in the usage message, as an
    // unknown one does.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--frames" && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (option == "--python" && i + 1 < argc)
            python = argv[++i];
        else if (option == "--wine" && i + 1 < argc)
            wine_exe = argv[++i];
        else if (option == "--wine-prefix" && i + 1 < argc)
            wine_prefix = argv[++i];
        else {
            std::fprintf(stderr, "Use: zavarer-bench [--frames N] [--python PATH] [--wine EXE [--wine-prefix DIR]]\n");
            return 2;
        }
    }
    // The uploader has room for the times of 512 * 130 writes, so a longer run would lose some.
    // atoi turns text that is not a number into 0, which is refused here as well.
    if (frames < 1 || frames > 512) {
        std::fprintf(stderr, "zavarer-bench: --frames takes 1 to 512\n");
        return 2;
    }

    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char directory[] = "/tmp/zavarer-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        std::fprintf(stderr, "zavarer-bench: cannot make a directory in /tmp: %s\n", std::strerror(errno));
        return 2;
    }
    const std::string image = std::string(directory) + "/image.bin";
    const std::string report = std::string(directory) + "/report.txt";
    if (!write_image(image, frames)) {
        std::fprintf(stderr, "zavarer-bench: cannot write %s\n", image.c_str());
        return 2;
    }

    // run_contender appends the report path to each command. A non-empty prefix as the last member
    // makes it map COM3 and allow the longer deadline.
    const contender contenders[CONTENDERS] = {
        wine_exe.empty() ? contender{"Zavarer", {ZAVARER_BENCH_UPLOAD, image}, ""}
                         : contender{"Zavarer", {ZAVARER_WINE_RUN, wine_prefix, wine_exe, image}, wine_prefix},
        {"nanosleep", {ZAVARER_BENCH_UPLOAD_NANOSLEEP, image}, ""},
        {"pyserial", {python, ZAVARER_BENCH_PYSERIAL, image}, ""},
    };
    figures results[CONTENDERS];
    print_heading(frames);
    if (!wine_exe.empty())
        std::printf("Zavarer is %s under Wine: its figures are indicative only.\n\n", wine_exe.c_str());
    // Brings the heading out before the runs, which take seconds each, even when the output goes
    // to a pipe or a file.
    std::fflush(stdout);
    // One at a time, since they share the report path and would disturb each other's timing.
    for (int i = 0; i < CONTENDERS; ++i) {
        std::fprintf(stderr, "running %s...\n", contenders[i].name);
        run_contender(contenders[i], report, frames, &results[i]);
    }
    // rmdir removes only an empty directory, so both files have to go first.
    std::remove(image.c_str());
    std::remove(report.c_str());
    rmdir(directory);

    print_table(contenders, results);
    // Each write carries one byte, so ten frames must put 1300 bytes on the line.
    const long expected_bytes = frames * static_cast<long>(FRAME_WRITES);
    print_targets(contenders[0], results[0], expected_bytes);
    // The figures are for reading; only an upload that did not happen fails.
    return results[0].failure.empty() && results[0].bytes_on_line == expected_bytes ? 0 : 1;
}
