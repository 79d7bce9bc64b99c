// zavarer-receiver: takes upload frames the way a Kolv device would, with a
// time stamp for every byte, and reports what came and how it was paced.
// Exit status: 0 ok, 1 nothing came or the upload differs from --image,
// 2 usage or set-up error.
#include "capture.h"
#include "frames.h"
#include "line.h"
#include "options.h"
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_SETUP = 2;

// Longer than the 500 ms pause between frames, so an extra frame shows.
constexpr long VERIFY_GRACE_MS = 700;

constexpr std::size_t FULL_UPLOAD_BYTES = 512 * FRAME_SIZE;

std::FILE* open_output(const char* path)
{
    if (path == nullptr)
        return nullptr;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        std::fprintf(stderr, "zavarer-receiver: cannot write %s: %s\n", path, std::strerror(errno));
    return file;
}

// Writes and closes; false after one message when any of it fails.
bool finish_output(std::FILE* file, const char* path, bool written)
{
    if (file == nullptr)
        return true;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "zavarer-receiver: cannot write %s\n", path);
        return false;
    }
    return true;
}

std::string end_text(capture_end end, const options& o, std::size_t count)
{
    switch (end) {
    case END_IDLE:
        return "idle for " + std::to_string(o.idle_ms) + " ms";
    case END_TARGET:
        return "frame target reached";
    case END_NOTHING:
        return "no byte within " + std::to_string(o.wait_ms) + " ms";
    case END_LIMIT:
        return "hang-up after " + std::to_string(count) + " bytes";
    case END_LINE_CLOSED:
        return "line closed";
    case END_INTERRUPTED:
        return "interrupted";
    case END_READ_ERROR:
        return std::string("read error: ") + std::strerror(errno);
    }
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    options o;
    if (!parse_options(argc, argv, &o))
        return EXIT_SETUP;
    expected_upload expected;
    if (o.image != nullptr && !load_expected(o.image, o.mode, &expected))
        return EXIT_SETUP;
    std::FILE* out = open_output(o.out);
    std::FILE* log = open_output(o.log);
    if ((o.out != nullptr && out == nullptr) || (o.log != nullptr && log == nullptr))
        return EXIT_SETUP;

    line l;
    if (o.pty ? !open_pty(&l) : !open_device(o.device, o.baud, &l))
        return EXIT_SETUP;
    if (o.link != nullptr && !make_link(o.link, l.port)) {
        close_line(&l);
        return EXIT_SETUP;
    }
    stop_capture_on_signals();
    std::printf("port %s\n", l.port.c_str());
    std::fflush(stdout);

    const bool verifying = o.image != nullptr;
    const std::size_t frames = o.frames != 0 ? o.frames : expected.frames();
    const capture_limits limits{o.wait_ms, o.idle_ms, frames * FRAME_SIZE, verifying ? VERIFY_GRACE_MS : 0,
                                o.hangup_after};
    received r;
    r.values.reserve(FULL_UPLOAD_BYTES);  // no copying while bytes come
    r.times_ns.reserve(FULL_UPLOAD_BYTES);
    line_state settings;
    bool settings_read = false;
    capture_end end = capture(l.read, limits, &r, [&] { settings_read = read_line_state(l.settings, &settings); });
    const std::string how = end_text(end, o, r.values.size());
    close_line(&l);
    if (o.link != nullptr)
        remove_link(o.link);

    bool written = finish_output(out, o.out, out == nullptr || write_frame_data(out, r.values));
    written = finish_output(log, o.log, log == nullptr || write_byte_log(log, r)) && written;
    print_report({settings_read ? &settings : nullptr, &r, verifying ? &expected : nullptr, how});
    if (!written)
        return EXIT_SETUP;
    if (r.values.empty() || (verifying && verify(r.values, expected) != "ok"))
        return EXIT_FAILED;
    return EXIT_OK;
}
