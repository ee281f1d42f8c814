#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a cross-built program under Wine, in a private prefix that lives in
# the build tree; CMake's CROSSCOMPILING_EMULATOR for the mingw-w64 builds.
#
#   wine-run.sh WINEARCH PREFIX PROGRAM [ARGUMENTS...]
#   wine-run.sh WINEARCH PREFIX --start   boot the prefix, start a wineserver
#                                         that stays until --stop, warm it up
#   wine-run.sh WINEARCH PREFIX --stop    stop that wineserver
#
# A program started again after Wine failed to start it, or run again after
# Wine died under it (see below), is written to PREFIX.reruns, which the
# configuration that started the prefix reports and counts at its end
# (scripts/lib/windows.sh).
set -eu
[ $# -ge 3 ] || { echo "usage: $0 WINEARCH PREFIX PROGRAM [ARGUMENTS...]" >&2; exit 2; }
WINEARCH=$1
WINEPREFIX=$2
shift 2
# No display and no Mono or Gecko: nothing here has a window or web view,
# and their installers would stop to ask.
unset DISPLAY WAYLAND_DISPLAY
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

# A program that finds no wineserver starts one itself, and with it Wine's
# services, which inherit the program's output and hold the caller's pipe
# open long after the program ends; each such program also pays seconds of
# start-up.  So the server is started here, its output redirected, and
# warmed up by a program whose output goes nowhere; it stays five seconds
# past its last client (with --start, until --stop).  Creating the prefix
# takes seconds and must happen once, even when ctest starts several
# programs at the same moment: the lock serialises both.
ready=$WINEPREFIX/.orvikcrypto-ready
persistence==5
[ "$1" = --start ] && persistence=
mkdir -p "$(dirname "$WINEPREFIX")"
[ "$1" = --stop ] || (
    flock 9
    if [ ! -e "$ready" ]; then
        wineboot --init </dev/null >/dev/null 2>&1 9>&-
        wineserver --wait </dev/null >/dev/null 2>&1 9>&- || true
        touch "$ready"
    fi
    # Fails, doing nothing, while a server for this prefix runs.  Neither
    # the server nor the services may keep the lock open (9>&-).
    if wineserver --persistent$persistence </dev/null >/dev/null 2>&1 9>&-; then
        wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
    fi
) 9>"$WINEPREFIX.lock"

case $1 in
--start) ;;
--stop)
    wineserver --kill </dev/null >/dev/null 2>&1 || true
    ;;
*)
    # Now and then, under load, Wine's launcher does not start the program
    # at all: it says "ShellExecuteEx failed" and exits with 1 before any
    # of the program has run.  Such a start is made again, up to three in
    # all, and recorded in PREFIX.reruns; telling it apart needs the error
    # output, which is held here until the program ends.  On a terminal
    # (the tests of the tool in Wine's console) it goes straight through,
    # and nothing is started again.
    errors=$(mktemp)
    trap 'rm -f "$errors"' EXIT
    run_wine() {
        status=0
        if [ -t 2 ]; then
            wine "$@" || status=$?
            return 0
        fi
        starts=1
        while :; do
            status=0
            wine "$@" 2>"$errors" || status=$?
            if [ "$status" -eq 1 ] && [ "$starts" -lt 3 ] && grep -q "ShellExecuteEx failed" "$errors"; then
                printf '%s (Wine'"'"'s launcher did not start it; started again)\n' "$*" >>"$WINEPREFIX.reruns"
                starts=$((starts + 1))
                continue
            fi
            cat "$errors" >&2
            return 0
        done
    }
    # And now and then, under load, Wine 8's own exit path faults in its
    # Unix code after the program has finished (NtCurrentTeb of a thread
    # being torn down) and the process dies of SIGSEGV.  A fault in the
    # program itself never ends like that: Wine turns it into an exception
    # and the process exits with code 5 (access violation).  So a death by
    # SIGSEGV is Wine's, and the program runs once more; but a program that
    # passes only the second time is not passed in silence: it is said here
    # and recorded in PREFIX.reruns.
    run_wine "$@"
    if [ "$status" -eq 139 ]; then
        echo "wine-run.sh: Wine itself died of SIGSEGV; running $1 again" >&2
        run_wine "$@"
        echo "wine-run.sh: second run of $1 exited with $status" >&2
        # One short line appended at a time: ctest's parallel runs may add theirs at once.
        printf '%s (second run: exit %s)\n' "$*" "$status" >>"$WINEPREFIX.reruns"
    fi
    exit "$status"
    ;;
esac
