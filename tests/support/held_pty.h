// A pseudo-terminal whose slave another program holds, the two ways serial
// tools keep a port they use to themselves, for tests of a port that is busy.
//
//     test_support::held_pty busy(test_support::hold::exclusive_use);
//     ASSERT_FALSE(busy.path().empty());
//     ... an open of busy.path() by the tool under test must fail ...
#ifndef TESTS_SUPPORT_HELD_PTY_H
#define TESTS_SUPPORT_HELD_PTY_H

#include <string>

namespace test_support {

enum class hold {
    advisory_lock,  // flock(LOCK_EX), as picocom and pyserial's exclusive mode do
    exclusive_use,  // TIOCEXCL, as other serial tools and the Linux build of Zavarer do
};

class held_pty {
public:
    explicit held_pty(hold how);
    ~held_pty();
    held_pty(const held_pty&) = delete;
    held_pty& operator=(const held_pty&) = delete;

    // The slave's path, empty when the pty could not be made or held.
    const std::string& path() const { return path_; }

private:
    hold how_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace test_support

#endif
