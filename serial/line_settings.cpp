// Reads the blank-separated key=value settings that the Windows mode
// command and BuildCommDCB accept. Keys and values are case-insensitive.
// The old two-digit baud abbreviations (96 for 9600 and so on) still work,
// and 110 baud implies two stop bits unless stop= says otherwise, as there.
#include "serial/line_settings.h"

#include <cctype>
#include <cstddef>
#include <cstring>

namespace {

// Splits the text in one left-to-right pass into keys and values that point into the caller's
// string, so nothing is copied. The loop in line_settings_parse cuts each pair and hands it to
// apply_setting, which picks the field by key and passes the value to the parser for that kind of
// value. A parser that does not accept its value returns false, and the first false ends the whole
// parse. A repeated key overwrites the earlier value. Besides the settings, the loop carries only
// whether stop= was named, which decides the 110 baud case once all pairs are read.
struct token {
    const char* start;
    std::size_t length;
};

// Only the token's letters are folded, so word must be given in lower case. The length test comes
// first because the token has no terminator: it keeps "o" from matching "on" and the loop inside
// word.
bool token_is(token t, const char* word)
{
    if (std::strlen(word) != t.length)
        return false;
    for (std::size_t i = 0; i < t.length; ++i)
        if (std::tolower(static_cast<unsigned char>(t.start[i])) != word[i])
            return false;
    return true;
}

bool parse_number(token t, unsigned long* value)
{
    // Nine digits reach at most 999999999, which fits a 32-bit unsigned long, so the sum below
    // cannot overflow. Leading zeros count towards the nine.
    if (t.length == 0 || t.length > 9)
        return false;
    unsigned long result = 0;
    for (std::size_t i = 0; i < t.length; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t.start[i])))
            return false;
        result = result * 10 + static_cast<unsigned long>(t.start[i] - '0');
    }
    *value = result;
    return true;
}

unsigned long expand_abbreviated_baud(unsigned long baud)
{
    struct abbreviation {
        unsigned long written, meant;
    };
    static const abbreviation abbreviations[] = {{11, 110},  {15, 150},  {30, 300},   {60, 600},
                                                 {12, 1200}, {24, 2400}, {48, 4800},  {96, 9600},
                                                 {19, 19200}};
    // Only exact matches expand: 96 becomes 9600, while 110 or 9600 is not in the table and comes
    // back unchanged.
    for (const abbreviation& a : abbreviations)
        if (baud == a.written)
            return a.meant;
    return baud;
}

bool parse_on_off(token value, bool* flag)
{
    if (token_is(value, "on"))
        *flag = true;
    else if (token_is(value, "off"))
        *flag = false;
    else
        return false;
    return true;
}

bool parse_switch(token value, bool toggle_allowed, line_switch* state)
{
    if (token_is(value, "on"))
        *state = SWITCH_ON;
    else if (token_is(value, "off"))
        *state = SWITCH_OFF;
    else if (token_is(value, "hs"))
        *state = SWITCH_HANDSHAKE;
    else if (toggle_allowed && token_is(value, "tg"))
        *state = SWITCH_TOGGLE;
    else
        return false;
    return true;
}

bool parse_parity(token value, char* parity)
{
    if (value.length != 1)
        return false;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value.start[0])));
    // strchr would also find the terminator if letter were '\0', but a token never contains one,
    // because the scan in line_settings_parse stops there.
    if (std::strchr("NEOMS", letter) == nullptr)
        return false;
    *parity = letter;
    return true;
}

// The value is compared as text, not as a number, so "1.0" and "02" are refused.
bool parse_stop(token value, int* stop_half_bits)
{
    if (token_is(value, "1"))
        *stop_half_bits = 2;
    else if (token_is(value, "1.5"))
        *stop_half_bits = 3;
    else if (token_is(value, "2"))
        *stop_half_bits = 4;
    else
        return false;
    return true;
}

bool parse_data(token value, int* data_bits)
{
    unsigned long bits = 0;
    if (!parse_number(value, &bits) || bits < 5 || bits > 8)
        return false;
    *data_bits = static_cast<int>(bits);
    return true;
}

bool apply_setting(token key, token value, line_settings* s, bool* stop_named)
{
    if (token_is(key, "baud")) {
        unsigned long baud = 0;
        if (!parse_number(value, &baud) || baud == 0)
            return false;
        s->baud = expand_abbreviated_baud(baud);
        return true;
    }
    if (token_is(key, "data"))
        return parse_data(value, &s->data_bits);
    if (token_is(key, "parity"))
        return parse_parity(value, &s->parity);
    if (token_is(key, "stop")) {
        *stop_named = true;
        return parse_stop(value, &s->stop_half_bits);
    }
    if (token_is(key, "xon"))
        return parse_on_off(value, &s->xon_xoff);
    if (token_is(key, "octs"))
        return parse_on_off(value, &s->cts_output);
    if (token_is(key, "odsr"))
        return parse_on_off(value, &s->dsr_output);
    if (token_is(key, "idsr"))
        return parse_on_off(value, &s->dsr_input);
    if (token_is(key, "to"))
        return parse_on_off(value, &s->infinite_timeout);
    if (token_is(key, "dtr"))
        return parse_switch(value, false, &s->dtr);
    if (token_is(key, "rts"))
        return parse_switch(value, true, &s->rts);
    // An unknown key fails the whole text instead of being skipped.
    return false;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

bool line_settings_parse(const char* text, line_settings* settings)
{
    *settings = line_settings{0, 0, 'N', 2, false, false, false, false, false, SWITCH_OFF, SWITCH_OFF};
    bool stop_named = false;
    const char* p = text;
    for (;;) {
        while (is_blank(*p))
            ++p;
        // Empty or all-blank text ends here at once and succeeds with baud 0, which the POSIX
        // apply_line then refuses.
        if (*p == '\0')
            break;
        token key{p, 0};
        while (*p != '\0' && *p != '=' && !is_blank(*p))
            ++p;
        key.length = static_cast<std::size_t>(p - key.start);
        // The equals sign must follow the key directly: "baud = 9600" stops at the blank and is
        // refused.
        if (*p != '=')
            return false;
        // Steps over the equals sign. The value may turn out empty, as in "parity=", and every
        // value parser refuses a length of 0.
        token value{++p, 0};
        while (*p != '\0' && !is_blank(*p))
            ++p;
        value.length = static_cast<std::size_t>(p - value.start);
        if (!apply_setting(key, value, settings, &stop_named))
            return false;
    }
    // Tested after the loop so that stop= counts whether it comes before or after baud=. The
    // abbreviation is already expanded, so "baud=11" also gets two stop bits, while "baud=110
    // stop=1" keeps one.
    if (settings->baud == 110 && !stop_named)
        settings->stop_half_bits = 4;
    return true;
}
