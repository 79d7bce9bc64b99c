#!/usr/bin/env bash
# Makes the Debian packages of a build tree, checks that apt would install
# them on this machine, installs them into a scratch root and runs what they
# hold: the tool, the receiver against it, and a program built on the serial
# library through its CMake package, with the C++ compiler and link flags of
# the build tree (a sanitized library needs its runtime at link time).
set -euo pipefail
build=$1 version=$2 receiver=$3 consumer=$4 cmake=$5 cpack=$6 cxx=$7 link_flags=$8

source "$(dirname "$0")/common.sh"

quietly cpack "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/packages"
runtime=$(echo "$scratch"/packages/zavarer_"$version"*.deb)
development=$(echo "$scratch"/packages/zavarer-dev_"$version"*.deb)
[ -f "$runtime" ] && [ -f "$development" ] || fail "packages made: $(ls "$scratch/packages")"

# Without a Depends field apt would install the tool where it cannot start.
depends=$(dpkg-deb -f "$runtime" Depends)
[[ $depends == *libc6* ]] || fail "Depends of the tool: '$depends'"
if command -v apt-get >/dev/null; then
    quietly apt apt-get --simulate install "$runtime" "$development"
fi

files_of() { dpkg-deb -c "$1" | awk '{ print $6 }' | grep -v '/$' | sort; }
expected=(./usr/bin/Zavarer ./usr/share/doc/zavarer/README.md ./usr/share/man/man1/Zavarer.1.gz)
[ "$receiver" = ON ] && expected+=(./usr/bin/zavarer-receiver)
diff <(printf '%s\n' "${expected[@]}" | sort) <(files_of "$runtime") || fail "files of $runtime"
files_of "$development" | grep -qx './usr/include/zavarer/serial/serial.h' || fail "no header in $development"

root=$scratch/root
dpkg-deb -x "$runtime" "$root"
dpkg-deb -x "$development" "$root"

status=0
usage=$(timeout 10 "$root/usr/bin/Zavarer" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "installed Zavarer without arguments: status $status"
grep -qx "Version $version" <<<"$usage" || fail "no 'Version $version' line in: $usage"
grep -q "^Use: Zavarer.exe " <<<"$usage" || fail "no usage text in: $usage"

if [ "$receiver" = ON ]; then
    image=$scratch/image.bin
    head -c 300 /dev/urandom >"$image"
    start_receiver "$root/usr/bin/zavarer-receiver" --pty --link "$scratch/port" --image "$image" --mode 2 \
        --wait 20000
    quietly upload env COM7="$scratch/port" "$root/usr/bin/Zavarer" 7 2 "$image"
    expect_receiver_verified
fi

quietly configure "$cmake" -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$root/usr" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_EXE_LINKER_FLAGS="$link_flags"
quietly build "$cmake" --build "$scratch/consumer"
status=0
opened=$(timeout 10 "$scratch/consumer/open_port" "$scratch/no-such-port") || status=$?
[ "$status" -eq 1 ] && [ "$opened" = "Unable to open comport $scratch/no-such-port" ] ||
    fail "serial library from the package: status $status, output '$opened'"
