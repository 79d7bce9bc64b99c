// The tool's whole run, with every write to the port timed on both sides.
//
// Everything of the tool takes part: its run sequence, frames, progress
// line and pause, and the platform's serial backend. Only the slot layer is
// left out: these three operations stand in for it, at link time, and call
// the backend themselves so that each write can be stamped.
//
//     zavarer-bench-upload IMAGE REPORT
//
// uploads IMAGE to COM3 in mode 0 and writes what it measured to REPORT.
#include "bench/alloc_count.h"
#include "bench/meter.h"
#include "serial/serial.h"
#include "serial/slots.h"
#include "uploader/run.h"

#include <cstdio>

namespace {

constexpr std::size_t WRITE_CAPACITY = 512 * 130;  // the largest image

struct timed_write {
    std::int64_t start_ns;
    std::int64_t end_ns;
};

timed_write writes[WRITE_CAPACITY];
std::size_t write_count;
std::int64_t open_ns;
timed_write close_call;
meter_usage usage_at_open;
meter_usage usage_at_close;
long allocations = -1;
port_handle handle;

bool write_report(const char* path, int status)
{
    std::FILE* report = std::fopen(path, "w");
    if (report == nullptr)
        return false;
    std::fprintf(report, "status %d\nopen %lld\n", status, static_cast<long long>(open_ns));
    for (std::size_t i = 0; i < write_count; ++i)
        std::fprintf(report, "write %lld %lld\n", static_cast<long long>(writes[i].start_ns),
                     static_cast<long long>(writes[i].end_ns));
    std::fprintf(report, "close %lld %lld\ncpu_ns %lld\npeak_kib %lld\nallocations %ld\n",
                 static_cast<long long>(close_call.start_ns), static_cast<long long>(close_call.end_ns),
                 static_cast<long long>(usage_at_close.cpu_ns - usage_at_open.cpu_ns),
                 static_cast<long long>(usage_at_close.peak_kib), allocations);
    return std::fclose(report) == 0;
}

}  // namespace

extern "C" int serial_open(int port_index, int, const char* text)
{
    char name[PORT_NAME_SIZE];
    if (!backend_preset_name(port_index, name, sizeof name))
        return 1;
    usage_at_open = meter_read();
    alloc_count_start();
    open_ns = meter_now_ns();
    return backend_open(name, text, &handle) == OPEN_DONE ? 0 : 1;
}

extern "C" int serial_send_byte(int, int value)
{
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    const std::int64_t start_ns = meter_now_ns();
    const int written = backend_write(handle, &byte, 1);
    const std::int64_t end_ns = meter_now_ns();
    if (write_count < WRITE_CAPACITY)
        writes[write_count++] = {start_ns, end_ns};
    return written == 1 ? 0 : 1;
}

extern "C" void serial_close(int)
{
    close_call.start_ns = meter_now_ns();
    backend_close(handle);
    close_call.end_ns = meter_now_ns();
    allocations = alloc_count_stop();
    usage_at_close = meter_read();
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Use: zavarer-bench-upload IMAGE REPORT\n");
        return 2;
    }
    char program[] = "Zavarer";
    char port[] = "3";
    char mode[] = "0";
    char* tool_arguments[] = {program, port, mode, argv[1], nullptr};
    const int status = run(4, tool_arguments);
    if (!write_report(argv[2], status)) {
        std::fprintf(stderr, "zavarer-bench-upload: cannot write %s\n", argv[2]);
        return 2;
    }
    return status;
}
