/*
 * Reads a log of byte stamps and compares them with a fixed schedule of pauses that repeats every
 * 130 bytes.
 */
#include "tests/support/receiver_log.h"

#include <cinttypes>
#include <cstdio>

namespace test_support {

namespace {

constexpr std::size_t FRAME_SIZE = 130;

// A byte that came in a read of its own, and not the last of its frame.
bool is_reference(const std::vector<logged_byte>& log, std::size_t i)
{
    // Bytes from one read share a stamp, so a stamp that differs from both neighbours marks a read
    // of its own.
    bool alone = (i == 0 || log[i - 1].microseconds != log[i].microseconds) &&
                 (i + 1 == log.size() || log[i + 1].microseconds != log[i].microseconds);
    return alone && i % FRAME_SIZE != FRAME_SIZE - 1;
}

}  // namespace

std::vector<logged_byte> read_receiver_log(const std::string& path)
{
    std::vector<logged_byte> log;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return log;
    logged_byte entry{};
    int fields = 0;
    while ((fields = std::fscanf(file, "%" SCNd64 " %x", &entry.microseconds, &entry.value)) == 2)
        log.push_back(entry);
    // A malformed or cut-off line gives 0 or 1 fields instead of EOF, and then the whole log is
    // dropped.
    bool whole = fields == EOF && !std::ferror(file);
    std::fclose(file);
    if (!whole)
        log.clear();
    return log;
}

double nominal_gap_ms(std::size_t position)
{
    switch (position % FRAME_SIZE) {
    case 0:
        return position == 0 ? 0 : 500;
    case 1:
        return 5;
    case 2:
        return 6;
    default:
        return 1;
    }
}

double max_lead_ms(const std::vector<logged_byte>& log)
{
    double lead = 0;
    double nominal_time = 0;
    bool have_reference = false;
    double latest_lag = 0;  // the most any reference byte so far came after its nominal time
    for (std::size_t i = 0; i < log.size(); ++i) {
        nominal_time += nominal_gap_ms(i);
        double lag = static_cast<double>(log[i].microseconds) / 1000 - nominal_time;
        // Lag is the stamp minus the nominal time. If the reference lags by 0 ms and a 500 ms
        // pause took 450, the next byte lags by -50 and the lead becomes 50.
        if (have_reference && latest_lag - lag > lead)
            lead = latest_lag - lag;
        if (is_reference(log, i) && (!have_reference || lag > latest_lag)) {
            latest_lag = lag;
            have_reference = true;
        }
    }
    return lead;
}

}  // namespace test_support
