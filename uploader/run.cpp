#include "uploader/run.h"

#include "serial/serial.h"
#include "uploader/frames.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t IMAGE_CAPACITY = 65536;
constexpr unsigned char FILL_BYTE = 0xFF;
constexpr int PRESET_PORT_COUNT = 16;
constexpr int EXIT_UPLOADED = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_FAILED = 3;

const char upload_line_settings[] = "baud=38400 data=8 parity=N stop=1 dtr=on rts=on";

// The driver's failures go to standard error, after whatever standard output
// still holds, so the two read in order when they share a pipe or a file.
void report_error(const char* format, ...)
{
    std::fflush(stdout);
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

// atoi's reading (leading blanks, a sign, digits up to the first non-digit,
// 0 without digits) but without its undefined overflow: any magnitude that
// does not fit a port number comes back as -1, which is out of range too.
int port_number_of(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + (*text - '0');
        if (value > PRESET_PORT_COUNT)
            return -1;
    }
    return negative ? -static_cast<int>(value) : static_cast<int>(value);
}

// Fills the image with FILL_BYTE and reads up to its capacity from path.
// Returns false after one message when the file cannot be opened or read.
bool load_image(const char* path, unsigned char* image, std::uint32_t* image_length)
{
    std::memset(image, FILL_BYTE, IMAGE_CAPACITY);
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        report_error("ERROR: Cannot open BIN file %s: %s\n", path, std::strerror(errno));
        return false;
    }
    std::size_t count = std::fread(image, 1, IMAGE_CAPACITY, file);
    int read_error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (read_error != 0) {
        report_error("ERROR: Cannot read BIN file %s: %s\n", path, std::strerror(read_error));
        return false;
    }
    *image_length = static_cast<std::uint32_t>(count);
    return true;
}

}  // namespace

int run(int argc, char** argv)
{
    static unsigned char image[IMAGE_CAPACITY];

    std::printf("Kolv uploader pogram (c) the Zavarer developers\n");
    std::printf("Version " ZAVARER_VERSION "\n");
    if (argc < 4) {
        std::printf("\nUse: Zavarer.exe [ComPortNumber] [Mode] [File.bin] \n");
        std::printf("Mode = 0 for CSEG, 2 for ESEG\n");
        std::printf("\n");
        return EXIT_USAGE;
    }

    const int port_index = port_number_of(argv[1]) - 1;
    if (port_index < 0 || port_index >= PRESET_PORT_COUNT) {
        report_error("ERROR: bad COM port number %s\n", argv[1]);
        return EXIT_FAILED;
    }
    std::printf("COM port COM%d with %s\n", port_index + 1, upload_line_settings);

    const unsigned char mode_char = static_cast<unsigned char>(argv[2][0]);
    const char* image_path = argv[3];
    std::uint32_t image_length = 0;
    if (!load_image(image_path, image, &image_length))
        return EXIT_FAILED;
    std::printf("BIN file [%c] %s loaded (%u bytes)\n", mode_char, image_path, static_cast<unsigned>(image_length));

    if (serial_open(port_index, 0, upload_line_settings) != 0) {
        report_error("ERROR: Somthing wrong with COM-port\n");
        return EXIT_FAILED;
    }
    std::uint32_t bytes_sent = 0;
    int upload_failed = upload_frames(port_index, mode_char, image, image_length, &bytes_sent);
    serial_close(port_index);
    if (upload_failed) {
        std::printf("\n");
        report_error("ERROR: Upload to COM%d stopped: write failed after %u of %u bytes\n", port_index + 1,
                     static_cast<unsigned>(bytes_sent), static_cast<unsigned>(image_length));
        return EXIT_FAILED;
    }
    std::printf("\nDone\n");
    return EXIT_UPLOADED;
}
