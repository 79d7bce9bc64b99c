// The status queries and the DTR/RTS switches of the Windows backend. No
// port at hand has modem lines (under Wine, a pseudo-terminal behind a COM
// port refuses both calls), so this program brings its own
// GetCommModemStatus and EscapeCommFunction: the library calls kernel32
// through its import pointers, and the linker takes this program's
// definitions of those before the import library's. They answer for the
// test's handle and record every request.
#include "serial/serial.h"
#include "serial/slots.h"

#include <gtest/gtest.h>

#include <vector>
#include <windows.h>

namespace {

struct fake_device {
    HANDLE handle = nullptr;    // the slot's handle; calls for any other fail
    DWORD status = 0;           // what GetCommModemStatus reports
    bool status_fails = false;  // GetCommModemStatus fails, after scribbling on the word as a driver might
    int status_reads = 0;
    std::vector<DWORD> escapes;  // the function of every EscapeCommFunction, in order
};

fake_device device;

BOOL WINAPI fake_get_comm_modem_status(HANDLE handle, LPDWORD status)
{
    if (handle != device.handle)
        return FALSE;
    ++device.status_reads;
    if (device.status_fails) {
        *status = ~DWORD{0};
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    *status = device.status;
    return TRUE;
}

BOOL WINAPI fake_escape_comm_function(HANDLE handle, DWORD function)
{
    if (handle != device.handle)
        return FALSE;
    device.escapes.push_back(function);
    return TRUE;
}

}  // namespace

extern "C" {
BOOL(WINAPI* __imp_GetCommModemStatus)(HANDLE, LPDWORD) = fake_get_comm_modem_status;
BOOL(WINAPI* __imp_EscapeCommFunction)(HANDLE, DWORD) = fake_escape_comm_function;
}

namespace {

constexpr int SLOT = 20;

// The slot is never opened: the operations only take its handle.
class SerialWin32ModemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = fake_device{};
        device.handle = reinterpret_cast<HANDLE>(std::intptr_t{0x5a1});
        port_handles[SLOT] = reinterpret_cast<port_handle>(device.handle);
    }
};

TEST_F(SerialWin32ModemTest, EachQueryFollowsItsOwnBitWhateverTheOthersDo)
{
    // The four documented bits and two the word never carries.
    const DWORD all_bits[] = {MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON, 0x01, 0x100};
    constexpr int COMBINATIONS = 1 << (sizeof all_bits / sizeof all_bits[0]);
    for (int combination = 0; combination < COMBINATIONS; ++combination) {
        device.status = 0;
        for (int i = 0; (combination >> i) != 0; ++i)
            if ((combination >> i) & 1)
                device.status |= all_bits[i];
        SCOPED_TRACE(::testing::Message() << "status word 0x" << std::hex << device.status);
        EXPECT_EQ(serial_cts(SLOT), (device.status & MS_CTS_ON) != 0 ? 1 : 0);
        EXPECT_EQ(serial_dsr(SLOT), (device.status & MS_DSR_ON) != 0 ? 1 : 0);
        EXPECT_EQ(serial_dcd(SLOT), (device.status & MS_RLSD_ON) != 0 ? 1 : 0);
    }
    // The word is read afresh for every query.
    EXPECT_EQ(device.status_reads, 3 * COMBINATIONS);
}

TEST_F(SerialWin32ModemTest, QueriesAreZeroWhenTheStatusCannotBeRead)
{
    device.status_fails = true;
    EXPECT_EQ(serial_cts(SLOT), 0);
    EXPECT_EQ(serial_dsr(SLOT), 0);
    EXPECT_EQ(serial_dcd(SLOT), 0);
    EXPECT_EQ(device.status_reads, 3);
}

struct switch_case {
    const char* name;
    void (*operation)(int);
    DWORD function;
};

void PrintTo(const switch_case& c, std::ostream* out)
{
    *out << c.name;
}

class SerialWin32SwitchTest : public SerialWin32ModemTest, public ::testing::WithParamInterface<switch_case> {};

TEST_P(SerialWin32SwitchTest, AsksForItsOwnFunctionOnce)
{
    const switch_case& c = GetParam();
    c.operation(SLOT);
    EXPECT_EQ(device.escapes, std::vector<DWORD>{c.function});
}

INSTANTIATE_TEST_SUITE_P(Switches, SerialWin32SwitchTest,
                         ::testing::Values(switch_case{"set_dtr", serial_set_dtr, SETDTR},
                                           switch_case{"clear_dtr", serial_clear_dtr, CLRDTR},
                                           switch_case{"set_rts", serial_set_rts, SETRTS},
                                           switch_case{"clear_rts", serial_clear_rts, CLRRTS}),
                         [](const ::testing::TestParamInfo<switch_case>& param_info) { return param_info.param.name; });

}  // namespace
