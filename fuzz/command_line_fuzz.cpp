// Hostile command lines through the whole run up to the port. The fake
// serial module refuses every open, so nothing is sent and nothing waits;
// the image paths stay inside a scratch directory of known files.
//
// The input is the argument vector after the program name, the arguments
// separated by zero bytes.
#include "tests/fake_line.h"
#include "uploader/run.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char UPLOAD_SETTINGS[] = "baud=38400 data=8 parity=N stop=1 dtr=on rts=on";
const char* const FIXTURE_FILES[] = {"image.bin", "empty.bin", "long.bin"};
char fixture_directory[PATH_MAX];

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void write_file(const char* name, std::size_t length)
{
    std::FILE* file = std::fopen(name, "wb");
    require(file != nullptr);
    for (std::size_t i = 0; i < length; ++i)
        std::fputc(static_cast<int>(i * 7 + 3) & 0xFF, file);
    std::fclose(file);
}

void remove_fixture()
{
    for (const char* name : FIXTURE_FILES)
        unlink(name);
    rmdir("dir");
    require(chdir("/") == 0);
    rmdir(fixture_directory);
}

// The port number as the C library reads it, for comparison: the COM
// number when it is 1 to 16, else 0.
int reference_port_number(const char* text)
{
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    return errno == 0 && value >= 1 && value <= 16 ? static_cast<int>(value) : 0;
}

// Absolute paths and ".." could reach a FIFO or a terminal and wait forever.
bool stays_in_fixture(const std::string& path)
{
    return path.empty() || (path[0] != '/' && path.find("..") == std::string::npos);
}

bool is_loadable(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* temporary = std::getenv("TMPDIR");
    std::snprintf(fixture_directory, sizeof fixture_directory, "%s/zavarer-fuzz-XXXXXX",
                  temporary != nullptr && *temporary != '\0' ? temporary : "/tmp");
    require(mkdtemp(fixture_directory) != nullptr && chdir(fixture_directory) == 0);
    write_file("image.bin", 1000);
    write_file("empty.bin", 0);
    write_file("long.bin", 70000);
    require(mkdir("dir", 0755) == 0);
    std::atexit(remove_fixture);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each argument exactly sized, so a read past its terminator is caught.
    std::vector<std::vector<char>> arguments;
    arguments.push_back(std::vector<char>{'Z', '\0'});
    for (std::size_t start = 0; start < size && arguments.size() < 6;) {
        const std::uint8_t* end = static_cast<const std::uint8_t*>(std::memchr(data + start, 0, size - start));
        std::size_t length = end != nullptr ? static_cast<std::size_t>(end - data) - start : size - start;
        std::vector<char> argument(length + 1);
        std::memcpy(argument.data(), data + start, length);
        argument[length] = '\0';
        arguments.push_back(argument);
        start += length + 1;
    }
    if (arguments.size() > 3 && !stays_in_fixture(arguments[3].data()))
        return -1;

    std::vector<char*> argv;
    for (std::vector<char>& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());

    fake_line_reset();
    fake_line.open_result = 1;
    const int status = run(argc, argv.data());

    if (argc < 4) {
        require(status == 1 && fake_line.events.empty());
        return 0;
    }
    require(status == 3);
    const int port_number = reference_port_number(argv[1]);
    const bool port_expected = port_number != 0 && is_loadable(argv[3]);
    require(fake_line.events.size() == (port_expected ? 1u : 0u));
    if (port_expected) {
        require(fake_line.events[0].kind == line_event::OPEN && fake_line.events[0].value == port_number - 1);
        require(fake_line.open_rate == 0 && fake_line.open_text == UPLOAD_SETTINGS);
    }
    return 0;
}
