/*
 * Checks line_settings_parse against a table of texts, each paired with the expected verdict and,
 * where the text is accepted, the settings it must yield. The helpers with() and flow() build the
 * expected side, and the instantiation at the end hands the rows to a single test body as
 * parameters. That body compares the verdict first and goes on to the fields only for accepted
 * texts.
 */
#include "serial/line_settings.h"

#include <gtest/gtest.h>

namespace {

struct parse_case {
    const char* text;
    bool valid;
    line_settings expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// parse_case. The quotes keep the empty text and the blank one apart in a failure report.
void PrintTo(const parse_case& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

// Stop bits are counted in halves: 2 means one stop bit, 3 means 1.5 and 4 means two.
line_settings with(unsigned long baud, int data_bits, char parity, int stop_half_bits, line_switch dtr = SWITCH_OFF,
                   line_switch rts = SWITCH_OFF)
{
    return line_settings{baud, data_bits, parity, stop_half_bits, false, false, false, false, false, dtr, rts};
}

// Also fills the expected field of refused rows, where it is never compared.
const line_settings ZERO = with(0, 0, 'N', 2);
const line_settings UPLOAD = with(38400, 8, 'N', 2, SWITCH_ON, SWITCH_ON);

// The rate is fixed, so a row that uses this must say baud=9600 in its text.
line_settings flow(bool xon, bool octs, bool odsr, bool idsr, bool to, line_switch dtr, line_switch rts)
{
    return line_settings{9600, 0, 'N', 2, xon, octs, odsr, idsr, to, dtr, rts};
}

class LineSettingsTest : public ::testing::TestWithParam<parse_case> {};

TEST_P(LineSettingsTest, Parses)
{
    line_settings parsed;
    const parse_case& c = GetParam();
    ASSERT_EQ(line_settings_parse(c.text, &parsed), c.valid) << '"' << c.text << '"';
    // What a refused text leaves in parsed is not examined, so these rows demand nothing about it.
    if (!c.valid)
        return;
    EXPECT_EQ(parsed.baud, c.expected.baud);
    EXPECT_EQ(parsed.data_bits, c.expected.data_bits);
    EXPECT_EQ(parsed.parity, c.expected.parity);
    EXPECT_EQ(parsed.stop_half_bits, c.expected.stop_half_bits);
    EXPECT_EQ(parsed.xon_xoff, c.expected.xon_xoff);
    EXPECT_EQ(parsed.cts_output, c.expected.cts_output);
    EXPECT_EQ(parsed.dsr_output, c.expected.dsr_output);
    EXPECT_EQ(parsed.dsr_input, c.expected.dsr_input);
    EXPECT_EQ(parsed.infinite_timeout, c.expected.infinite_timeout);
    EXPECT_EQ(parsed.dtr, c.expected.dtr);
    EXPECT_EQ(parsed.rts, c.expected.rts);
}

// The rate 110 brings two stop bits only when the text names none: stop=1 yields 2 half bits
// whether it stands before or after baud=110.
INSTANTIATE_TEST_SUITE_P(
    Texts, LineSettingsTest,
    ::testing::Values(
        parse_case{"baud=38400 data=8 parity=N stop=1 dtr=on rts=on", true, UPLOAD},
        parse_case{"  BAUD=38400\tData=8  PARITY=n stop=1 DTR=ON rts=On ", true, UPLOAD},
        parse_case{"", true, ZERO},
        parse_case{"   ", true, ZERO},
        parse_case{"baud=1000000 data=7 parity=e stop=2", true, with(1000000, 7, 'E', 4)},
        parse_case{"baud=128000 data=5 parity=o stop=1.5", true, with(128000, 5, 'O', 3)},
        parse_case{"parity=m", true, with(0, 0, 'M', 2)},
        parse_case{"parity=s", true, with(0, 0, 'S', 2)},
        parse_case{"baud=96", true, with(9600, 0, 'N', 2)},
        parse_case{"baud=19", true, with(19200, 0, 'N', 2)},
        parse_case{"baud=110", true, with(110, 0, 'N', 4)},      // two stop bits at 110 baud
        parse_case{"baud=110 stop=1", true, with(110, 0, 'N', 2)},
        parse_case{"stop=1 baud=110", true, with(110, 0, 'N', 2)},
        parse_case{"baud=9600 xon=on octs=on odsr=on idsr=on to=on dtr=hs rts=hs", true,
                   flow(true, true, true, true, true, SWITCH_HANDSHAKE, SWITCH_HANDSHAKE)},
        parse_case{"baud=9600 xon=off octs=off odsr=off idsr=off to=off dtr=off rts=tg", true,
                   flow(false, false, false, false, false, SWITCH_OFF, SWITCH_TOGGLE)},
        parse_case{"baud=abc", false, ZERO},
        parse_case{"baud=", false, ZERO},
        parse_case{"baud=0", false, ZERO},
        parse_case{"baud=-9600", false, ZERO},
        parse_case{"baud=38400x", false, ZERO},
        parse_case{"baud=99999999999999999999", false, ZERO},
        parse_case{"baud = 9600", false, ZERO},
        parse_case{"baud", false, ZERO},
        parse_case{"=9600", false, ZERO},
        parse_case{"speed=9600", false, ZERO},
        parse_case{"data=9", false, ZERO},
        parse_case{"data=4", false, ZERO},
        parse_case{"parity=x", false, ZERO},
        parse_case{"parity=NO", false, ZERO},
        parse_case{"stop=3", false, ZERO},
        parse_case{"dtr=tg", false, ZERO},
        parse_case{"rts=maybe", false, ZERO},
        parse_case{"xon=hs", false, ZERO},
        parse_case{"baud=9600,data=8", false, ZERO}));

}  // namespace
