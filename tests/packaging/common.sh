# shellcheck shell=bash
# Sourced by the packaging tests: a scratch directory that goes on exit,
# with any receiver the test started, and the ways a test runs and fails.
scratch=$(mktemp -d)
receiver_pid=
cleanup() {
    [ -z "$receiver_pid" ] || kill "$receiver_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Runs a command with a bound, its output kept in a log shown on failure.
quietly() {
    local log=$scratch/$1.log
    shift
    timeout 120 "$@" >"$log" 2>&1 || fail "$* (status $?):"$'\n'"$(cat "$log")"
}

# Starts a receiver (the program and its options) in the background, its
# report in $scratch/report, and gives it up to 10 s to name its port.
start_receiver() {
    timeout 60 "$@" >"$scratch/report" 2>&1 &
    receiver_pid=$!
    for _ in $(seq 100); do
        grep -q '^port ' "$scratch/report" && break
        sleep 0.1
    done
}
# Waits for the receiver to end and checks that the image arrived whole.
expect_receiver_verified() {
    wait "$receiver_pid" || fail "receiver (status $?):"$'\n'"$(cat "$scratch/report")"
    receiver_pid=
    grep -qx 'verify: ok' "$scratch/report" || fail "receiver report:"$'\n'"$(cat "$scratch/report")"
}
