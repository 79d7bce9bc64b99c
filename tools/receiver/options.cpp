/*
 * Turns the command line into an options structure, stopping at the first problem with a message
 * and the usage text. parse_options walks the arguments once, looks each name up in a table and
 * lets that entry convert and store the value, while --pty is handled apart because it takes none.
 * Rules that join several options are checked after the walk, so their order does not matter. Text
 * values are kept as pointers into argv, which has to outlive the structure.
 */
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char USAGE[] =
    "usage: zavarer-receiver --pty [--link PATH] [options]\n"
    "       zavarer-receiver --device PATH [--baud N] [options]\n"
    "options:\n"
    "  --image FILE      verify the upload of FILE; exit 1 on any difference\n"
    "  --mode C          the mode character expected with --image (default 0)\n"
    "  --frames N        stop after N complete frames (default: as many as --image makes)\n"
    "  --idle MS         stop after MS ms of silence once bytes have come (default 2000)\n"
    "  --wait MS         give up when no byte comes within MS ms (default 60000)\n"
    "  --hangup-after N  close the line right after N bytes\n"
    "  --out FILE        write the data bytes of the complete frames\n"
    "  --log FILE        write one line per byte: microseconds since the first byte, hex value\n";

// The two texts are printed with nothing between them, so problem brings its own trailing space.
bool usage_error(const char* problem, const char* what)
{
    std::fprintf(stderr, "zavarer-receiver: %s%s\n%s", problem, what, USAGE);
    return false;
}

// A whole decimal number from 1 to what a long holds.
template <typename Number>
bool positive(const char* text, Number* value)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error must not
    // be left in it.
    errno = 0;
    long parsed = std::strtol(text, &end, 10);
    // Refuses text without digits, trailing characters as in "12x", and 0, which stays free to
    // mean "not given" for frames and hangup_after.
    if (errno != 0 || end == text || *end != '\0' || parsed < 1)
        return false;
    *value = static_cast<Number>(parsed);
    return true;
}

bool one_character(const char* text, unsigned char* value)
{
    // An empty text is refused before text[1] is looked at. One byte is wanted, so a character of
    // several bytes fails.
    if (text[0] == '\0' || text[1] != '\0')
        return false;
    *value = static_cast<unsigned char>(text[0]);
    return true;
}

struct value_option {
    const char* name;
    bool (*take)(const char* value, options* o);  // false when the value is not valid
};

// The lambdas capture nothing, which lets them convert to plain function pointers. Each one
// overwrites its field, so the last of several equal options wins.
const value_option VALUE_OPTIONS[] = {
    {"--device", [](const char* v, options* o) { o->device = v; return true; }},
    {"--link", [](const char* v, options* o) { o->link = v; return true; }},
    {"--baud", [](const char* v, options* o) { return positive(v, &o->baud); }},
    {"--image", [](const char* v, options* o) { o->image = v; return true; }},
    {"--mode", [](const char* v, options* o) { return one_character(v, &o->mode); }},
    {"--frames", [](const char* v, options* o) { return positive(v, &o->frames); }},
    {"--idle", [](const char* v, options* o) { return positive(v, &o->idle_ms); }},
    {"--wait", [](const char* v, options* o) { return positive(v, &o->wait_ms); }},
    {"--hangup-after", [](const char* v, options* o) { return positive(v, &o->hangup_after); }},
    {"--out", [](const char* v, options* o) { o->out = v; return true; }},
    {"--log", [](const char* v, options* o) { o->log = v; return true; }},
};

// Only the exact name matches, so "--frames=3" is unknown.
const value_option* find_value_option(const char* name)
{
    for (const value_option& option : VALUE_OPTIONS)
        if (std::strcmp(option.name, name) == 0)
            return &option;
    return nullptr;
}

}  // namespace

bool parse_options(int argc, char** argv, options* o)
{
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        if (std::strcmp(name, "--pty") == 0) {
            o->pty = true;
            continue;
        }
        const value_option* option = find_value_option(name);
        if (option == nullptr)
            return usage_error("unknown option ", name);
        // Tested before the value is fetched, as argv[argc] is a null pointer.
        if (i + 1 == argc)
            return usage_error("missing value after ", name);
        // Stepping i here keeps the value from being read as an option name in the next round.
        if (!option->take(argv[++i], o))
            return usage_error("bad value for ", name);
    }
    // Equal means both were given or neither was, and exactly one is needed.
    if (o->pty == (o->device != nullptr))
        return usage_error("give either --pty or --device PATH", "");
    if (o->link != nullptr && !o->pty)
        return usage_error("--link needs ", "--pty");
    return true;
}
