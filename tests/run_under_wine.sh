#!/usr/bin/env bash
# Runs a Windows program under Wine, in a prefix of the tests' own that is
# made on first use:
#
#     run_under_wine.sh [--lf] PREFIX PROGRAM [ARGUMENT...]
#
# --lf turns the \r\n line ends of the program's standard output back into
# \n (CTest reads GoogleTest's list of tests that way); a lone \r, as in the
# progress line, stays.
set -euo pipefail

lf=no
if [ "${1-}" = --lf ]; then
    lf=yes
    shift
fi
prefix=$(realpath -m "$1")  # Wine takes only an absolute WINEPREFIX
shift

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer on first start
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# The server is started before anything else, with its output going nowhere:
# left to start on its own it would inherit a test's output, could take the
# pty behind a COM port as its controlling terminal, and on the hang-up when
# that pty's far end closes it dumps its object table to that output.
#
# It is also the process that opens the device behind a COM port. As root it
# would ignore a pty held for exclusive use (TIOCEXCL), so it runs without
# CAP_SYS_ADMIN: a port in use stays in use, as it does for any user.
mkdir -p "$prefix"
exec 9>"$prefix.lock"
flock 9
as_user=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    as_user=(setpriv --bounding-set=-sys_admin)
fi
started=no
"${as_user[@]}" "$wineserver" -p 120 </dev/null >/dev/null 2>&1 && started=yes  # else it runs already
# The first program of a session starts Wine's own services, which would
# inherit its output and hold it open long after it ends.
if [ $started = yes ] || [ ! -f "$prefix/system.reg" ]; then
    # A session that did not come up cleanly must not end the run without a
    # word: the program below then fails with its own report.
    timeout 300 "$wine" wineboot -i </dev/null >>"$prefix.log" 2>&1 ||
        echo "run_under_wine.sh: wineboot ended with status $?, see $prefix.log" >&2
fi
flock -u 9
exec 9>&-

if [ "$lf" = yes ]; then
    exec "$wine" "$@" > >(sed 's/\r$//')
fi
exec "$wine" "$@"
