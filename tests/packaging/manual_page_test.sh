#!/usr/bin/env bash
# The installed manual page renders without one warning, from groff with
# every warning on and from man as a user reads it on an 80-column terminal.
set -euo pipefail
page=$1

status=0
check() {
    local what=$1 warnings
    shift
    if ! warnings=$("$@" 2>&1 >/dev/null); then
        echo "$what failed: $warnings"
        status=1
    elif [ -n "$warnings" ]; then
        echo "$what warns:"
        echo "$warnings"
        status=1
    fi
}
check groff sh -c 'gzip -dc "$1" | timeout 60 groff -ww -man -Tutf8' sh "$page"
check man env MANWIDTH=80 timeout 60 man --warnings=w -P cat -l "$page"
exit $status
