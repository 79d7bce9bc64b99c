// The Windows backend where no port is needed: which device each slot names
// and how a missing one is reported. Uploads over a mapped port are tested
// from the Linux side, where the far end of the line can be read.
#include "serial/serial.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct missing_port_case {
    int port_index;
    const char* text;
    const char* expected;
};

// The test prefix maps only COM1 (to /dev/ttyS0); these ports do not exist.
const missing_port_case missing_port_cases[] = {
    {8, "", "Unable to open comport \\\\.\\COM9\n"},
    {9, "", "Unable to open comport \\\\.\\COM10\n"},
    {15, "", "Unable to open comport \\\\.\\COM16\n"},
    {16, "\\\\.\\COM30", "Unable to open comport \\\\.\\COM30\n"},
    {31, "\\\\.\\COM300", "Comport name too long (at most 9 characters)\n"},
};

void PrintTo(const missing_port_case& c, std::ostream* out)
{
    *out << "slot " << c.port_index;
}

class MissingPortTest : public ::testing::TestWithParam<missing_port_case> {};

TEST_P(MissingPortTest, NamesTheDeviceItTriedAndFails)
{
    const missing_port_case& c = GetParam();
    ::testing::internal::CaptureStdout();
    int result = serial_open(c.port_index, 38400, c.text);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected);
    EXPECT_EQ(result, 1);
}

INSTANTIATE_TEST_SUITE_P(Slots, MissingPortTest, ::testing::ValuesIn(missing_port_cases));

}  // namespace
