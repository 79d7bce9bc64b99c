/*
 * Works out, between two reads, how long the line may stay silent and how much may be read next,
 * from the limits and the bytes stored so far. A capture loop calls next_wait, reads at most
 * next_read_size bytes and passes them to take_bytes, whose additions decide the next round.
 */
#include "capture.h"

capture_wait next_wait(const capture_limits& limits, const received& r, std::int64_t start_ns)
{
    const std::size_t count = r.values.size();
    const bool target_reached = limits.byte_target != 0 && count >= limits.byte_target;
    if (target_reached && limits.grace_ms == 0)
        return {true, END_TARGET, 0};
    const long silence_ms = count == 0 ? limits.wait_ms : target_reached ? limits.grace_ms : limits.idle_ms;
    // Each new byte restarts the silence: with idle_ms 2000 and a last stamp of 5000000000, the
    // wait ends at 7000000000.
    const std::int64_t since = count == 0 ? start_ns : r.times_ns.back();
    const capture_end end = count == 0 ? END_NOTHING : target_reached ? END_TARGET : END_IDLE;
    return {false, end, since + silence_ms * std::int64_t{1000000}};
}

std::size_t next_read_size(const capture_limits& limits, const received& r, std::size_t room)
{
    const std::size_t count = r.values.size();
    // Relies on count not exceeding byte_limit: limit 300 with 256 stored leaves 44.
    return limits.byte_limit != 0 && limits.byte_limit - count < room ? limits.byte_limit - count : room;
}

bool take_bytes(const capture_limits& limits, received* r, const unsigned char* values, std::size_t count,
                std::int64_t t_ns, const std::function<void()>& on_first_byte)
{
    const bool first = r->values.empty();
    r->values.insert(r->values.end(), values, values + count);
    r->times_ns.insert(r->times_ns.end(), count, t_ns);
    if (first)
        on_first_byte();
    return limits.byte_limit != 0 && r->values.size() >= limits.byte_limit;
}
