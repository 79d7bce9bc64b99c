// The settings text parser on arbitrary bytes. Beyond what the sanitizers
// catch: whatever it accepts must describe a line a backend can act on, and
// neither letter case nor a leading blank may change the answer.
#include "serial/line_settings.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool same(const line_settings& a, const line_settings& b)
{
    return a.baud == b.baud && a.data_bits == b.data_bits && a.parity == b.parity &&
           a.stop_half_bits == b.stop_half_bits && a.xon_xoff == b.xon_xoff && a.cts_output == b.cts_output &&
           a.dsr_output == b.dsr_output && a.dsr_input == b.dsr_input &&
           a.infinite_timeout == b.infinite_timeout && a.dtr == b.dtr && a.rts == b.rts;
}

bool is_switch(line_switch state)
{
    return state == SWITCH_OFF || state == SWITCH_ON || state == SWITCH_HANDSHAKE || state == SWITCH_TOGGLE;
}

void require_sane(const line_settings& s)
{
    require(s.data_bits == 0 || (s.data_bits >= 5 && s.data_bits <= 8));
    require(s.parity != '\0' && std::strchr("NEOMS", s.parity) != nullptr);
    require(s.stop_half_bits >= 2 && s.stop_half_bits <= 4);
    require(s.baud < 1000000000UL);
    require(is_switch(s.dtr) && s.dtr != SWITCH_TOGGLE && is_switch(s.rts));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Exactly sized, so a read past the terminator lands in a red zone.
    std::vector<char> text(size + 1);
    std::memcpy(text.data(), data, size);
    text[size] = '\0';

    line_settings parsed;
    bool accepted = line_settings_parse(text.data(), &parsed);
    if (accepted)
        require_sane(parsed);

    std::vector<char> upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    line_settings parsed_upper;
    require(line_settings_parse(upper.data(), &parsed_upper) == accepted);
    require(!accepted || same(parsed, parsed_upper));

    std::vector<char> indented(size + 2);
    indented[0] = ' ';
    std::memcpy(indented.data() + 1, text.data(), size + 1);
    line_settings parsed_indented;
    require(line_settings_parse(indented.data(), &parsed_indented) == accepted);
    require(!accepted || same(parsed, parsed_indented));
    return 0;
}
