#!/usr/bin/env bash
# Makes the Windows zip of a cross-build tree, checks what it holds, unpacks
# it and runs the programs from it under Wine: the usage texts, the
# receiver's refusal of a pseudo-terminal, then an upload by Zavarer.exe over
# a COM port that the Wine prefix maps to the pseudo-terminal of a
# zavarer-receiver from the native build.
set -euo pipefail
build=$1 version=$2 cpack=$3 wine_runner=$4 prefix=$5 receiver=$6

source "$(dirname "$0")/common.sh"

quietly cpack "$cpack" -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/packages"
zip=$(echo "$scratch"/packages/Zavarer-"$version"*-windows.zip)
[ -f "$zip" ] || fail "packages made: $(ls "$scratch/packages")"
top=$(basename "$zip" .zip)
diff <(printf '%s\n' "$top/README.md" "$top/Zavarer.exe" "$top/zavarer-receiver.exe") <(cmake -E tar tf "$zip" | sort) || fail "files of $zip"

mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
exe=$scratch/unpacked/$top/Zavarer.exe

status=0
usage=$(timeout 120 "$wine_runner" --lf "$prefix" "$exe" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "Zavarer.exe without arguments: status $status"$'\n'"$usage"
grep -qx "Version $version" <<<"$usage" || fail "no 'Version $version' line in: $usage"

zipped_receiver=$scratch/unpacked/$top/zavarer-receiver.exe
# The zipped receiver ends with status 2 and says why: refused PATTERN [ARGUMENT...]
refused() {
    local pattern=$1 status=0 said
    shift
    said=$(timeout 120 "$wine_runner" --lf "$prefix" "$zipped_receiver" "$@" 2>&1) || status=$?
    [ "$status" -eq 2 ] && grep -q "$pattern" <<<"$said" || fail "zavarer-receiver.exe $*: status $status"$'\n'"$said"
}
refused '^usage: zavarer-receiver'
refused '^zavarer-receiver: --pty is not available on Windows' --pty

[ -x "$receiver" ] || fail "no receiver at $receiver: build the native preset first"
image=$scratch/image.bin
head -c 300 /dev/urandom >"$image"
mkdir -p "$prefix/dosdevices"
start_receiver "$receiver" --pty --link "$prefix/dosdevices/com2" --image "$image" --mode 2 --wait 30000
quietly upload "$wine_runner" "$prefix" "$exe" 2 2 "$image"
expect_receiver_verified
