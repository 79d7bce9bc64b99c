// The real program on hostile command lines: every one must end with its
// own message and a status of 1 or 3, never a crash or a hang. Every COM
// port is mapped to a path that does not exist, so no case can reach a
// real serial device.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string BANNER = "Kolv uploader pogram (c) the Zavarer developers\nVersion 1.5\n";
const std::string USAGE = "\nUse: Zavarer.exe [ComPortNumber] [Mode] [File.bin] \nMode = 0 for CSEG, 2 for ESEG\n\n";
const std::string NO_PORT_ERROR = "ERROR: Somthing wrong with COM-port\n";
constexpr int CHILD_TIME_LIMIT_MS = 10000;
constexpr int NOBODY = 65534;
constexpr int CANNOT_DROP_PRIVILEGES = 125;

struct child_outcome {
    bool exited;  // false: killed by a signal, its own or ours at the time limit
    int status;   // the exit status, or the signal
    std::string out;
    std::string err;
};

std::string contents_of(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct run_options {
    std::string com3_path;   // what COM3 names, when not a missing path
    bool with_name = true;   // false: not even the program name in the argument vector
    bool as_nobody = false;  // drop root's rights first
    bool stdout_closed = false;
};

class HostileCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zavarer-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        // Searchable by everyone, so a run as nobody finds its file.
        chmod(directory.c_str(), 0755);
        write_file("image.bin", std::string(100, 'A'));
        write_file("\xff\xfe.bin", std::string(10, 'B'));
        write_file("unreadable.bin", std::string(10, 'C'));
        chmod(path("unreadable.bin").c_str(), 0600);
        mkdir(path("dir").c_str(), 0755);
    }

    void TearDown() override
    {
        std::string command = "rm -rf '" + directory + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string path(const std::string& name) const { return directory + "/" + name; }

    void write_file(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    // "<dir>" in a case's texts stands for the scratch directory.
    std::string expand(std::string text) const
    {
        for (std::size_t at; (at = text.find("<dir>")) != std::string::npos;)
            text.replace(at, 5, directory);
        return text;
    }

    // Runs the program in a process group of its own and kills the group at
    // the time limit.
    child_outcome run_program(const std::vector<std::string>& arguments, const run_options& options = {}) const
    {
        std::vector<std::string> texts;
        if (options.with_name)
            texts.push_back(ZAVARER_PROGRAM);
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
        for (int number = 1; number <= 16; ++number)
            environment.push_back("COM" + std::to_string(number) + "=" +
                                  (number == 3 && !options.com3_path.empty() ? options.com3_path : path("no-port")));
        std::vector<char*> argv, envp;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        for (std::string& text : environment)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        const std::string out_path = path("stdout"), err_path = path("stderr");

        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            int in = open("/dev/null", O_RDONLY);
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
                _exit(127);
            if (options.stdout_closed)
                close(1);
            if (options.as_nobody && geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
                _exit(CANNOT_DROP_PRIVILEGES);
            execve(ZAVARER_PROGRAM, argv.data(), envp.data());
            _exit(127);
        }
        child_outcome outcome{false, -1, "", ""};
        if (pid < 0)
            return outcome;
        int status = 0;
        for (int waited_ms = 0; waitpid(pid, &status, WNOHANG) == 0; waited_ms += 10) {
            if (waited_ms >= CHILD_TIME_LIMIT_MS) {
                kill(-pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(10000);
        }
        outcome.exited = WIFEXITED(status);
        outcome.status = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
        outcome.out = contents_of(out_path);
        outcome.err = contents_of(err_path);
        return outcome;
    }

    std::string directory;
};

struct hostile_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string com3_path;
    int status;
    std::string out_ends_with;  // the last thing on standard output
    std::string err;            // all of standard error
};

void PrintTo(const hostile_case& c, std::ostream* out)
{
    *out << c.name;
}

class HostileCaseTest : public HostileCommandLineTest, public ::testing::WithParamInterface<hostile_case> {};

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_P(HostileCaseTest, EndsWithItsMessageAndStatus)
{
    const hostile_case& c = GetParam();
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(expand(argument));
    run_options options;
    options.com3_path = expand(c.com3_path);
    child_outcome outcome = run_program(arguments, options);

    ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.status;
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out.rfind(BANNER, 0), 0u) << outcome.out;
    EXPECT_TRUE(ends_with(outcome.out, expand(c.out_ends_with))) << outcome.out;
    EXPECT_EQ(outcome.err, expand(c.err));
}

const std::string LONG_ZEROS(10000, '0');
const std::string LONG_ONES(10000, '1');
const std::string LONG_NAME(10000, 'n');
const std::string NO_PORT = "Unable to open comport <dir>/no-port\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileCaseTest,
    ::testing::Values(
        hostile_case{"no_arguments", {}, "", 1, USAGE, ""},
        hostile_case{"two_empty_arguments", {"", ""}, "", 1, USAGE, ""},
        hostile_case{"three_empty_arguments", {"", "", ""}, "", 3, BANNER, "ERROR: bad COM port number \n"},
        hostile_case{"empty_path", {"3", "0", ""}, "", 3, "COM port COM3 with baud=38400 data=8 parity=N stop=1 dtr=on rts=on\n",
                     "ERROR: Cannot open BIN file : No such file or directory\n"},
        hostile_case{"sign_plus", {"+3", "0", "<dir>/image.bin"}, "", 3, NO_PORT, NO_PORT_ERROR},
        hostile_case{"sign_minus", {"-3", "0", "<dir>/image.bin"}, "", 3, BANNER, "ERROR: bad COM port number -3\n"},
        hostile_case{"two_signs", {"+-3", "0", "<dir>/image.bin"}, "", 3, BANNER, "ERROR: bad COM port number +-3\n"},
        hostile_case{"blanks_around", {" \t\n3 ", "0", "<dir>/image.bin"}, "", 3, NO_PORT, NO_PORT_ERROR},
        hostile_case{"blank_inside", {"1 6", "0", "<dir>/image.bin"}, "", 3, "COM1 with baud=38400 data=8 parity=N stop=1 dtr=on rts=on\nBIN file [0] <dir>/image.bin loaded (100 bytes)\n" + NO_PORT, NO_PORT_ERROR},
        hostile_case{"overflow_that_wraps_to_3", {"4294967299", "0", "<dir>/image.bin"}, "", 3, BANNER,
                     "ERROR: bad COM port number 4294967299\n"},
        hostile_case{"overflow_of_64_bits", {"-18446744073709551613", "0", "<dir>/image.bin"}, "", 3, BANNER,
                     "ERROR: bad COM port number -18446744073709551613\n"},
        hostile_case{"ten_thousand_zeros_then_3", {LONG_ZEROS + "3", "0", "<dir>/image.bin"}, "", 3, NO_PORT, NO_PORT_ERROR},
        hostile_case{"ten_thousand_digits", {LONG_ONES, "0", "<dir>/image.bin"}, "", 3, BANNER,
                     "ERROR: bad COM port number " + LONG_ONES + "\n"},
        hostile_case{"port_not_utf8", {"\xff\xfe" "3", "0", "<dir>/image.bin"}, "", 3, BANNER,
                     "ERROR: bad COM port number \xff\xfe" "3\n"},
        hostile_case{"fullwidth_digit", {"\xef\xbc\x93", "0", "<dir>/image.bin"}, "", 3, BANNER,
                     "ERROR: bad COM port number \xef\xbc\x93\n"},
        hostile_case{"mode_not_utf8", {"3", "\xff", "<dir>/image.bin"}, "", 3,
                     "BIN file [\xff] <dir>/image.bin loaded (100 bytes)\n" + NO_PORT, NO_PORT_ERROR},
        hostile_case{"long_mode", {"3", "2" + LONG_NAME, "<dir>/image.bin"}, "", 3,
                     "BIN file [2] <dir>/image.bin loaded (100 bytes)\n" + NO_PORT, NO_PORT_ERROR},
        hostile_case{"path_of_ten_thousand_characters", {"3", "0", "<dir>/" + LONG_NAME}, "", 3,
                     "COM port COM3 with baud=38400 data=8 parity=N stop=1 dtr=on rts=on\n",
                     "ERROR: Cannot open BIN file <dir>/" + LONG_NAME + ": File name too long\n"},
        hostile_case{"path_is_a_directory", {"3", "0", "<dir>/dir"}, "", 3,
                     "COM port COM3 with baud=38400 data=8 parity=N stop=1 dtr=on rts=on\n",
                     "ERROR: Cannot read BIN file <dir>/dir: Is a directory\n"},
        hostile_case{"path_missing", {"3", "0", "<dir>/missing.bin"}, "", 3,
                     "COM port COM3 with baud=38400 data=8 parity=N stop=1 dtr=on rts=on\n",
                     "ERROR: Cannot open BIN file <dir>/missing.bin: No such file or directory\n"},
        hostile_case{"path_through_a_file", {"3", "0", "<dir>/image.bin/x"}, "", 3,
                     "COM port COM3 with baud=38400 data=8 parity=N stop=1 dtr=on rts=on\n",
                     "ERROR: Cannot open BIN file <dir>/image.bin/x: Not a directory\n"},
        hostile_case{"path_not_utf8", {"3", "0", "<dir>/\xff\xfe.bin"}, "", 3,
                     "BIN file [0] <dir>/\xff\xfe.bin loaded (10 bytes)\n" + NO_PORT, NO_PORT_ERROR},
        hostile_case{"arguments_after_the_third", {"16", "0", "<dir>/image.bin", "", "\xff", LONG_NAME}, "", 3,
                     "COM port COM16 with baud=38400 data=8 parity=N stop=1 dtr=on rts=on\nBIN file [0] <dir>/image.bin loaded (100 bytes)\n" + NO_PORT,
                     NO_PORT_ERROR},
        hostile_case{"port_path_of_ten_thousand_characters", {"3", "0", "<dir>/image.bin"}, "/" + LONG_NAME, 3,
                     "Comport name too long (at most 255 characters)\n", NO_PORT_ERROR},
        hostile_case{"port_is_a_directory", {"3", "0", "<dir>/image.bin"}, "<dir>/dir", 3,
                     "Unable to open comport <dir>/dir\n", NO_PORT_ERROR},
        hostile_case{"port_is_a_regular_file", {"3", "0", "<dir>/image.bin"}, "<dir>/image.bin", 3,
                     "Unable to open comport <dir>/image.bin\n", NO_PORT_ERROR},
        hostile_case{"port_is_not_a_terminal", {"3", "0", "<dir>/image.bin"}, "/dev/null", 3,
                     "Unable to open comport /dev/null\n", NO_PORT_ERROR}));

TEST_F(HostileCommandLineTest, NoArgumentVectorAtAllShowsTheUsage)
{
    run_options options;
    options.with_name = false;
    child_outcome outcome = run_program({}, options);
    ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.status;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, BANNER + USAGE);
}

TEST_F(HostileCommandLineTest, FileTheUserMayNotReadIsRefused)
{
    if (geteuid() != 0)
        chmod(path("unreadable.bin").c_str(), 0);
    run_options options;
    options.as_nobody = true;
    child_outcome outcome = run_program({"3", "0", path("unreadable.bin")}, options);
    if (outcome.exited && outcome.status == CANNOT_DROP_PRIVILEGES)
        GTEST_SKIP() << "cannot run as uid/gid " << NOBODY << " here (setgroups/setgid/setuid refused)";
    ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.status;
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.err, "ERROR: Cannot open BIN file " + path("unreadable.bin") + ": Permission denied\n");
}

// A script may start the tool with its output closed. The console text
// must then be lost, not sent down the line into the device's memory.
TEST_F(HostileCommandLineTest, ClosedStandardOutputNeverReachesTheLine)
{
    int master = -1, slave = -1;
    char slave_path[128];
    ASSERT_EQ(openpty(&master, &slave, slave_path, nullptr, nullptr), 0);
    run_options options;
    options.com3_path = slave_path;
    options.stdout_closed = true;
    child_outcome outcome = run_program({"3", "0", path("image.bin")}, options);
    ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.status;
    EXPECT_EQ(outcome.status, 0) << outcome.err;

    std::string received;
    char chunk[512];
    for (pollfd ready{master, POLLIN, 0}; poll(&ready, 1, 200) == 1 && (ready.revents & POLLIN);) {
        ssize_t count = read(master, chunk, sizeof chunk);
        if (count <= 0)
            break;
        received.append(chunk, static_cast<std::size_t>(count));
    }
    std::string frame = std::string("0") + '\0' + std::string(100, 'A') + std::string(28, '\xff');
    EXPECT_EQ(received, frame);
    close(master);
    close(slave);
}

}  // namespace
