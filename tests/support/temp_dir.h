// A fresh directory per test, removed with everything in it at the end, so
// that tests running side by side (ctest -j) never share a path.
#ifndef TESTS_SUPPORT_TEMP_DIR_H
#define TESTS_SUPPORT_TEMP_DIR_H

#include <string>

namespace test_support {

class temp_dir {
public:
    // Under $TMPDIR, else /tmp. path() is empty when it cannot be made.
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& path() const { return path_; }
    // The path of name inside the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes bytes to name inside the directory; its path, or "" when the write fails.
    std::string write_file(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

}  // namespace test_support

#endif
