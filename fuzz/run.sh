#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all at once, each on a scratch
# copy of its seed corpus so that new inputs do not land in the repository,
# and prints the executions and findings of each. Inputs that make a target
# fail are kept in build/fuzz/findings/ for replay.
#
#   fuzz/run.sh [seconds per target, default 60]   (after: cmake --build --preset fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(line_settings command_line)
findings=$PWD/build/fuzz/findings
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for target in "${targets[@]}"; do
    mkdir -p "$scratch/$target/corpus" "$scratch/$target/tmp"
    cp fuzz/corpus/"$target"/* "$scratch/$target/corpus/"
    # -close_fd_mask=3 silences the run's own messages; libFuzzer and the
    # sanitizers still report on a copy of standard error.
    TMPDIR="$scratch/$target/tmp" timeout --kill-after=10 $((seconds + 60)) \
        "$PWD/build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=5 -close_fd_mask=3 \
        -dict="$PWD/fuzz/$target.dict" -artifact_prefix="$findings/$target-" -print_final_stats=1 \
        "$scratch/$target/corpus" </dev/null >"$scratch/$target.log" 2>&1 &
    echo $! >"$scratch/$target.pid"
done

failed=0
for target in "${targets[@]}"; do
    status=0
    wait "$(cat "$scratch/$target.pid")" || status=$?
    log="$scratch/$target.log"
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    seeds=$(ls fuzz/corpus/"$target" | wc -l)
    grown=$(ls "$scratch/$target/corpus" | wc -l)
    if [ "$status" -eq 0 ]; then
        echo "fuzz $target: ${executions:-?} executions in ${seconds} s, corpus $seeds -> $grown inputs, no findings"
    else
        failed=1
        echo "fuzz $target: FAILED (status $status), the input is in $findings; log follows"
        cat "$log"
    fi
done
exit "$failed"
