#include "tests/support/receiver_log.h"

#include <cinttypes>
#include <cstdio>

namespace test_support {

namespace {

constexpr std::size_t FRAME_SIZE = 130;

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
    double latest_lag = 0;  // the most any byte so far came after its nominal time
    for (std::size_t i = 0; i < log.size(); ++i) {
        nominal_time += nominal_gap_ms(i);
        double lag = static_cast<double>(log[i].microseconds) / 1000 - nominal_time;
        if (i == 0 || lag > latest_lag)
            latest_lag = lag;
        if (latest_lag - lag > lead)
            lead = latest_lag - lag;
    }
    return lead;
}

}  // namespace test_support
