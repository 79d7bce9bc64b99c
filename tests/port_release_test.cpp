// After a run that failed on a port, missing, busy or unplugged halfway, the
// next run on the same COM port goes through: nothing of the failed run
// holds on to it.
#include "tests/support/child.h"
#include "tests/support/receiver_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using test_support::receiver_session;
using test_support::run_result;

constexpr auto RUN_BOUND = 20s;  // one frame takes 0.64 s
constexpr auto RECEIVER_BOUND = 10s;
// Compared with the whole of stderr, so it must match the tool's message letter for letter, line
// end included.
const std::string NO_PORT_ERROR = "ERROR: Somthing wrong with COM-port\n";

// Each test provokes a failed run, then starts a second one on the same path and expects it to
// succeed. Each upload is a new process, so anything that still blocks the second must have
// outlived the first.
class PortReleaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        image = dir.write_file("image.bin", std::string(128, '\x5A'));
        ASSERT_FALSE(image.empty());
    }

    std::string com3() const { return dir.file("com3"); }

    // The options are taken by value, so the wait can be appended without touching the caller's
    // list.
    bool start_receiver(receiver_session* receiver, std::vector<std::string> options = {}) const
    {
        options.insert(options.end(), {"--wait", "10000"});
        return receiver->start(ZAVARER_RECEIVER_PATH, com3(), options);
    }

    run_result upload() const
    {
        test_support::spawn_options options;
        options.argv = {ZAVARER_PATH, "3", "0", image};
        options.environment = {"COM3=" + com3()};
        return test_support::run(options, RUN_BOUND);
    }

    // The receiver must already be started: upload() returns only when the tool has ended, and
    // finish() then collects what arrived. A failed ASSERT in here leaves this helper but not the
    // test that called it.
    void expect_next_upload_goes_through(receiver_session* receiver) const
    {
        run_result r = upload();
        ASSERT_TRUE(receiver->finish(RECEIVER_BOUND)) << receiver->error();
        EXPECT_EQ(r.status.code, 0) << r.out << r.err;
        EXPECT_EQ(receiver->value("frames"), "1") << receiver->transcript();
        EXPECT_EQ(receiver->value("blocks"), "ok");
    }

    test_support::temp_dir dir;
    std::string image;
};

TEST_F(PortReleaseTest, AfterTheDeviceWasMissing)
{
    // No receiver has been started yet, so nothing exists at the COM3 path in the fresh directory.
    run_result missing = upload();
    EXPECT_EQ(missing.status.code, 3);
    EXPECT_EQ(missing.err, NO_PORT_ERROR);

    receiver_session receiver;
    ASSERT_TRUE(start_receiver(&receiver)) << receiver.error();
    expect_next_upload_goes_through(&receiver);
}

TEST_F(PortReleaseTest, AfterAnotherProgramHeldThePort)
{
    // One receiver serves both runs. As it must count exactly one frame at the end, the refused
    // run cannot have delivered a frame of its own.
    receiver_session receiver;
    ASSERT_TRUE(start_receiver(&receiver)) << receiver.error();
    int holder = open(com3().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    run_result busy = upload();
    // Releases the lock; the second upload would be refused as well if this came later.
    close(holder);
    EXPECT_EQ(busy.status.code, 3);
    EXPECT_EQ(busy.err, NO_PORT_ERROR);

    expect_next_upload_goes_through(&receiver);
}

TEST_F(PortReleaseTest, AfterTheAdapterWasUnpluggedDuringAnUpload)
{
    receiver_session unplugged;
    ASSERT_TRUE(start_receiver(&unplugged, {"--hangup-after", "60"})) << unplugged.error();
    run_result stopped = upload();
    // The first receiver has to be finished before another is started on the same path.
    ASSERT_TRUE(unplugged.finish(RECEIVER_BOUND)) << unplugged.error();
    EXPECT_EQ(stopped.status.code, 3);
    // rfind with position 0 tests for a prefix; the rest of the message, which tells how far the
    // upload came, is left open.
    EXPECT_EQ(stopped.err.rfind("ERROR: Upload to COM3 stopped", 0), 0u) << stopped.err;

    // Plugged in again: the same COM3 leads to a new device.
    receiver_session replugged;
    ASSERT_TRUE(start_receiver(&replugged)) << replugged.error();
    expect_next_upload_goes_through(&replugged);
}

}  // namespace
