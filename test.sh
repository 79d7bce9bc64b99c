#!/usr/bin/env bash
# Installs what is missing (Debian or Ubuntu), builds every preset and runs
# every test suite. Safe to run again: it only installs and builds what is
# not there yet.
set -euo pipefail
cd "$(dirname "$0")"

# dpkg-dev and file make the Debian package and its Depends; groff-base and
# man-db render the manual page.
tools/install-missing.sh cmake g++ clang libclang-rt-14-dev valgrind make libgtest-dev libgmock-dev \
    g++-mingw-w64-x86-64 wine64 wine dpkg-dev file groff-base man-db

jobs=$(nproc)
cmake --preset native
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs" -LE soak
# Sixteen uploads at once on a machine kept busy, with its figures shown.
ctest --preset native -L soak --verbose

# The Windows build under Wine; its end-to-end uploads use the native receiver built above.
# Its preset runs a failed test once more: now and then, under a full load,
# Wine fails to start a program at all and leaves no output, which says
# nothing about the program. A real fault fails both times.
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

# The same code must build cleanly with the second compiler too.
cmake --preset clang
cmake --build --preset clang -j "$jobs"

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# Every fuzz target for a bounded time (a minute each, all at once).
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
fuzz/run.sh 60
