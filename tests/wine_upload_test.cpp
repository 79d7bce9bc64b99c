// Zavarer.exe under Wine, driven from Linux: COMn is a link in the Wine
// prefix to a pseudo-terminal, and the receiver on its far end checks every
// byte, the line settings and the pacing. Run by the Windows build's tests,
// which say where Zavarer.exe and its Wine prefix are (ZAVARER_EXE,
// ZAVARER_WINEPREFIX).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string BANNER = "Kolv uploader pogram (c) the Zavarer developers\nVersion 1.5\n";
const std::string UPLOAD_SETTINGS = "baud=38400 data=8 parity=N stop=1 dtr=on rts=on";
constexpr int RUN_TIMEOUT_MS = 60000;

long long monotonic_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Console output through a pipe gets \r\n line ends under Wine; a lone \r
// (the progress line's) stays.
std::string without_carriage_returns_before_line_feeds(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result += text[i];
    return result;
}

struct finished {
    int status;  // exit status, or -1 when it had to be killed or did not exit
    std::string out;
    std::string err;
};

// A child in its own process group with its standard output and error on
// pipes. Every wait on it has a deadline; on expiry the group is killed.
class child {
public:
    explicit child(const std::vector<std::string>& argv)
    {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }

    ~child()
    {
        if (pid_ > 0 && !reaped_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
        if (err_ >= 0)
            close(err_);
    }

    // Reads standard output up to the first line feed; empty on a deadline or end of output.
    std::string first_line(int timeout_ms)
    {
        const long long deadline = monotonic_ms() + timeout_ms;
        std::size_t end;
        while ((end = out_text_.find('\n')) == std::string::npos)
            if (!read_some(deadline))
                return "";
        std::string line = out_text_.substr(0, end);
        out_text_.erase(0, end + 1);
        return line;
    }

    // Everything until both outputs end and the child exits.
    finished wait(int timeout_ms)
    {
        const long long deadline = monotonic_ms() + timeout_ms;
        while ((out_ >= 0 || err_ >= 0) && read_some(deadline)) {
        }
        int status = 0;
        pid_t done = 0;
        while (pid_ > 0 && (done = waitpid(pid_, &status, WNOHANG)) == 0 && monotonic_ms() < deadline)
            usleep(10000);
        if (done != pid_ || out_ >= 0 || err_ >= 0)
            kill(-pid_, SIGKILL);  // late, or something it started still holds its output
        if (done != pid_)
            waitpid(pid_, nullptr, 0);
        reaped_ = true;
        bool ended = done == pid_ && out_ < 0 && err_ < 0 && WIFEXITED(status);
        return {ended ? WEXITSTATUS(status) : -1, out_text_, err_text_};
    }

private:
    // False at the deadline or when both outputs have ended.
    bool read_some(long long deadline)
    {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        long long left = deadline - monotonic_ms();
        if (left <= 0 || (out_ < 0 && err_ < 0))
            return false;
        if (poll(fds, 2, static_cast<int>(left)) <= 0)
            return false;
        drain(fds[0], &out_, &out_text_);
        drain(fds[1], &err_, &err_text_);
        return true;
    }

    static void drain(const pollfd& ready, int* fd, std::string* text)
    {
        if (*fd < 0 || ready.revents == 0)
            return;
        char chunk[4096];
        ssize_t count = read(*fd, chunk, sizeof chunk);
        if (count > 0) {
            text->append(chunk, static_cast<std::size_t>(count));
            return;
        }
        close(*fd);
        *fd = -1;
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int out_ = -1;
    int err_ = -1;
    std::string out_text_;
    std::string err_text_;
};

// "key: value" lines of the receiver's report.
std::map<std::string, std::string> report_of(const std::string& text)
{
    std::map<std::string, std::string> report;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t colon = line.find(": ");
        if (colon != std::string::npos)
            report[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return report;
}

// The median of a "gap ...: nominal N ms, min X median Y p99 Z max W ms" line.
double median_of(const std::string& gap_line)
{
    std::size_t at = gap_line.find("median ");
    return at == std::string::npos ? -1 : std::strtod(gap_line.c_str() + at + 7, nullptr);
}

// Receive times in milliseconds of the bytes the receiver logged.
std::vector<double> byte_times_ms(const fs::path& log)
{
    std::vector<double> times;
    std::ifstream in(log);
    long long microseconds;
    std::string byte;
    while (in >> microseconds >> byte)
        times.push_back(static_cast<double>(microseconds) / 1000.0);
    return times;
}

std::vector<unsigned char> every_byte_value(std::size_t length)
{
    std::vector<unsigned char> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);  // 7 is odd: all 256 values, \n, \r, XON and XOFF among them
    return bytes;
}

class WineUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* exe = std::getenv("ZAVARER_EXE");
        const char* prefix = std::getenv("ZAVARER_WINEPREFIX");
        if (exe == nullptr || prefix == nullptr)
            GTEST_SKIP() << "ZAVARER_EXE and ZAVARER_WINEPREFIX name the Windows build to test";
        exe_ = exe;
        prefix_ = prefix;
        directory_ = fs::temp_directory_path() / ("zavarer-wine-" + std::to_string(getpid()));
        fs::create_directories(directory_);
    }

    void TearDown() override
    {
        if (!directory_.empty())
            fs::remove_all(directory_);
    }

    fs::path com_link(int number) const { return fs::path(prefix_) / "dosdevices" / ("com" + std::to_string(number)); }

    // The image as a Linux file, and its name as the Windows program sees it (Z: is /).
    std::string image_file(const std::string& name, const std::vector<unsigned char>& bytes) const
    {
        fs::path path = directory_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::string windows_path = "Z:" + path.string();
        for (char& c : windows_path)
            if (c == '/')
                c = '\\';
        return windows_path;
    }

    finished run_zavarer(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv = {ZAVARER_WINE_RUN, prefix_, exe_};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        child zavarer(argv);
        finished result = zavarer.wait(RUN_TIMEOUT_MS);
        result.out = without_carriage_returns_before_line_feeds(result.out);
        result.err = without_carriage_returns_before_line_feeds(result.err);
        return result;
    }

    static std::string com_line(int number)
    {
        return "COM port COM" + std::to_string(number) + " with " + UPLOAD_SETTINGS + "\n";
    }

    std::string exe_;
    std::string prefix_;
    fs::path directory_;
};

struct upload_case {
    int port;
    const char* mode;
    std::size_t length;
};

void PrintTo(const upload_case& c, std::ostream* out)
{
    *out << "COM" << c.port << " mode " << c.mode << " " << c.length << " bytes";
}

class WineUploadCaseTest : public WineUploadTest, public ::testing::WithParamInterface<upload_case> {};

TEST_P(WineUploadCaseTest, DeliversEveryFrameRawAndPaced)
{
    const upload_case& c = GetParam();
    std::vector<unsigned char> image = every_byte_value(c.length);
    std::string windows_path = image_file("image.bin", image);
    fs::path log = directory_ / "bytes.log";
    child receiver({ZAVARER_RECEIVER, "--pty", "--link", com_link(c.port).string(), "--image",
                    (directory_ / "image.bin").string(), "--mode", c.mode, "--log", log.string(), "--wait",
                    std::to_string(RUN_TIMEOUT_MS)});
    std::string port_line = receiver.first_line(10000);
    ASSERT_EQ(port_line.rfind("port /dev/", 0), 0u) << port_line;

    finished run = run_zavarer({std::to_string(c.port), c.mode, windows_path});
    finished received = receiver.wait(10000);
    std::map<std::string, std::string> report = report_of(received.out);

    const std::size_t frames = (c.length + 127) / 128;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const std::string head = BANNER + com_line(c.port) + "BIN file [" + c.mode + "] " + windows_path + " loaded (" +
                             std::to_string(c.length) + " bytes)\n";
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    const std::string redraw = std::string("\rUploading (") + c.mode + "): [";
    std::size_t redraws = 0;
    for (std::size_t at = run.out.find(redraw); at != std::string::npos; at = run.out.find(redraw, at + 1))
        ++redraws;
    EXPECT_EQ(redraws, frames);
    const std::string tail = "|] 100%\nDone\n";
    EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), tail.size())), tail);

    EXPECT_EQ(received.status, 0) << received.out << received.err;
    EXPECT_EQ(report["verify"], "ok");
    EXPECT_EQ(report["frames"], std::to_string(frames));
    // Wine leaves ONLCR set, but with OPOST clear it has no effect; the byte
    // check above shows nothing was translated.
    EXPECT_EQ(report["settings"].rfind("speed=38400 csize=8 parity=none stop=1 ", 0), 0u) << report["settings"];

    // Generous: the receiver sees every byte a little late and now and then
    // one by several milliseconds, so each kind of gap is judged by its
    // median over three frames or more. A 1 ms pause that took a whole
    // 15.6 ms timer tick would make a frame about 2.6 s long.
    EXPECT_GE(median_of(report["gap before data"]), 0.9) << report["gap before data"];
    EXPECT_LT(median_of(report["gap before data"]), 3.0) << report["gap before data"];
    EXPECT_GE(median_of(report["gap after mode"]), 3.0) << report["gap after mode"];
    EXPECT_GE(median_of(report["gap after block"]), 4.0) << report["gap after block"];
    std::vector<double> times = byte_times_ms(log);
    ASSERT_EQ(times.size(), frames * 130);
    for (std::size_t frame = 1; frame < frames; ++frame) {
        double period = times[frame * 130] - times[(frame - 1) * 130];
        EXPECT_GE(period, 630.0) << "frame " << frame;
        EXPECT_LT(period, 1000.0) << "frame " << frame;
    }
}

const upload_case upload_cases[] = {
    {3, "0", 1000},  // eight frames, the last one padded
    {12, "2", 257},  // a COM number above 9; the last frame is all padding but one byte
};

INSTANTIATE_TEST_SUITE_P(Ports, WineUploadCaseTest, ::testing::ValuesIn(upload_cases));

TEST_F(WineUploadTest, MissingPortIsNamedAndEndsWithStatusThree)
{
    fs::remove(com_link(9));
    std::string windows_path = image_file("image.bin", every_byte_value(10));
    finished run = run_zavarer({"9", "0", windows_path});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, BANNER + com_line(9) + "BIN file [0] " + windows_path + " loaded (10 bytes)\n" +
                           "Unable to open comport \\\\.\\COM9\n");
    EXPECT_EQ(run.err, "ERROR: Somthing wrong with COM-port\n");
}

// Another program holds the port for exclusive use, as a terminal program
// or a second upload on Linux does.
TEST_F(WineUploadTest, PortInUseIsNamedAndEndsWithStatusThree)
{
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ASSERT_EQ(ioctl(slave, TIOCEXCL), 0);
    fs::remove(com_link(4));
    fs::create_symlink(name, com_link(4));
    std::string windows_path = image_file("image.bin", every_byte_value(10));

    finished run = run_zavarer({"4", "0", windows_path});
    fs::remove(com_link(4));
    ioctl(slave, TIOCNXCL);
    close(slave);
    close(master);

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, BANNER + com_line(4) + "BIN file [0] " + windows_path + " loaded (10 bytes)\n" +
                           "Unable to open comport \\\\.\\COM4\n");
    EXPECT_EQ(run.err, "ERROR: Somthing wrong with COM-port\n");
}

TEST_F(WineUploadTest, TooFewArgumentsShowTheUsage)
{
    finished run = run_zavarer({"3", "0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, BANNER + "\nUse: Zavarer.exe [ComPortNumber] [Mode] [File.bin] \nMode = 0 for CSEG, 2 for ESEG\n\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(WineUploadTest, BadPortNumbersAreQuotedAndEndWithStatusThree)
{
    for (const char* port : {"0", "17", "COM3"}) {
        finished run = run_zavarer({port, "0", "Z:\\nonexistent.bin"});
        EXPECT_EQ(run.status, 3) << port;
        EXPECT_EQ(run.out, BANNER) << port;
        EXPECT_EQ(run.err, std::string("ERROR: bad COM port number ") + port + "\n");
    }
}

}  // namespace
