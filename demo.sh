#!/usr/bin/env bash
# The tool's main job on a virtual target. Builds what is missing, starts the
# receiver on a pseudo-terminal pair, uploads examples/sample.bin to it
# through COM3, and ends with what the receiver saw: the frames, their block
# numbers, the image byte for byte against the file, and the pacing. Exits
# non-zero unless the receiver got exactly the image.
set -euo pipefail
cd "$(dirname "$0")"

image=examples/sample.bin
receiver=build/native/tools/zavarer-receiver
work=$(mktemp -d)
receiver_pid=""
finish() {
    [ -z "$receiver_pid" ] || kill "$receiver_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

tools/install-missing.sh cmake g++ make libgtest-dev libgmock-dev
echo "Building Zavarer and the receiver..."
if ! { cmake --preset native && cmake --build --preset native -j "$(nproc)" --target Zavarer zavarer-receiver; } \
        >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    exit 1
fi

# The receiver names its port on its first line, once COM3's link is in place.
"$receiver" --pty --link "$work/com3" --image "$image" --wait 10000 >"$work/report" &
receiver_pid=$!
for _ in $(seq 50); do
    grep -q '^port ' "$work/report" || ! kill -0 "$receiver_pid" 2>/dev/null && break
    sleep 0.1
done
if ! grep -q '^port ' "$work/report"; then
    echo "demo: the receiver did not start" >&2
    exit 1
fi
echo "Virtual target on $(sed -n 's/^port //p' "$work/report"), mapped to COM3"
echo

COM3="$work/com3" build/native/Zavarer 3 0 "$image"

verdict=0
wait "$receiver_pid" || verdict=$?
receiver_pid=""
echo
echo "What the target received:"
sed '1d; s/^/  /' "$work/report"
echo "(The gaps are as the bytes reached the target. A pseudo-terminal hands them on"
echo "now and then a little late and several at once, so single gaps can read short"
echo "or long; the medians are the tool's pacing. build/native/bench/zavarer-bench"
echo "measures the pauses themselves, inside the uploading process.)"
exit "$verdict"
