#include "report.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <vector>

namespace {

// The pauses of an upload frame, by the position in its frame of the byte
// that ends the gap.
struct gap_kind {
    const char* name;
    int nominal_ms;
};

const gap_kind GAP_AFTER_FRAME = {"after frame", 500};  // last data byte to the next mode byte
const gap_kind GAP_AFTER_MODE = {"after mode", 5};
const gap_kind GAP_AFTER_BLOCK = {"after block", 6};  // 5 ms, then 1 ms before data 0
const gap_kind GAP_BEFORE_DATA = {"before data", 1};

const gap_kind& kind_of_gap_before(std::size_t position)
{
    switch (position % FRAME_SIZE) {
    case 0:
        return GAP_AFTER_FRAME;
    case 1:
        return GAP_AFTER_MODE;
    case 2:
        return GAP_AFTER_BLOCK;
    default:
        return GAP_BEFORE_DATA;
    }
}

// A gap this much below its nominal length is a pause that was cut short,
// not the receiver's own lateness.
constexpr double SHORT_MARGIN_MS = 0.2;

// Nearest rank: the smallest value with at least share of the values at or below it.
double rank(const std::vector<double>& sorted, double share)
{
    std::size_t at = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[at == 0 ? 0 : at - 1];
}

// Prints the line of one kind; the count of its short gaps.
std::size_t print_gaps_of(const gap_kind& kind, const received& r)
{
    std::vector<double> gaps_ms;
    for (std::size_t i = 1; i < r.times_ns.size(); ++i)
        if (&kind_of_gap_before(i) == &kind)
            gaps_ms.push_back(static_cast<double>(r.times_ns[i] - r.times_ns[i - 1]) / 1e6);
    std::printf("gap %s: nominal %d ms, ", kind.name, kind.nominal_ms);
    if (gaps_ms.empty()) {
        std::printf("none\n");
        return 0;
    }
    std::sort(gaps_ms.begin(), gaps_ms.end());
    std::printf("min %.3f median %.3f p99 %.3f max %.3f ms\n", gaps_ms.front(), rank(gaps_ms, 0.5),
                rank(gaps_ms, 0.99), gaps_ms.back());
    return static_cast<std::size_t>(
        std::count_if(gaps_ms.begin(), gaps_ms.end(), [&](double gap) { return gap < kind.nominal_ms - SHORT_MARGIN_MS; }));
}

}  // namespace

void print_report(const report& r)
{
    const bytes& values = r.bytes->values;
    if (r.settings == nullptr)
        std::printf("settings: none\n");
    else
        std::printf("settings: speed=%lu csize=%d parity=%s stop=%d raw=%s\n", r.settings->speed, r.settings->csize,
                    r.settings->parity, r.settings->stop, r.settings->raw ? "yes" : "no");
    std::printf("bytes: %zu\n", values.size());
    std::printf("frames: %zu\n", values.size() / FRAME_SIZE);
    if (values.size() % FRAME_SIZE != 0)
        std::printf("partial: %zu\n", values.size() % FRAME_SIZE);
    std::printf("blocks: %s\n", check_blocks(values).c_str());
    if (r.expected != nullptr)
        std::printf("modes: %s\n", check_modes(values, r.expected->mode).c_str());
    else
        std::printf("modes: %s\n", modes_seen(values).c_str());
    std::size_t short_pauses = 0;
    for (const gap_kind* kind : {&GAP_AFTER_MODE, &GAP_AFTER_BLOCK, &GAP_BEFORE_DATA, &GAP_AFTER_FRAME})
        short_pauses += print_gaps_of(*kind, *r.bytes);
    std::printf("short pauses: %zu\n", short_pauses);
    if (r.expected != nullptr)
        std::printf("verify: %s\n", verify(values, *r.expected).c_str());
    std::printf("end: %s\n", r.end.c_str());
    std::fflush(stdout);
}

bool write_byte_log(std::FILE* out, const received& r)
{
    for (std::size_t i = 0; i < r.values.size(); ++i)
        if (std::fprintf(out, "%" PRId64 " %02X\n", (r.times_ns[i] - r.times_ns[0]) / 1000, r.values[i]) < 0)
            return false;
    return true;
}
