#!/bin/sh
# Runs a cross-built program under Wine, in a private prefix that lives in
# the build tree; CMake's CROSSCOMPILING_EMULATOR for the mingw-w64 builds.
#
#   wine-run.sh WINEARCH PREFIX PROGRAM [ARGUMENTS...]
#   wine-run.sh WINEARCH PREFIX --start   boot the prefix, start a persistent
#                                         wineserver and warm it up
#   wine-run.sh WINEARCH PREFIX --stop    stop that wineserver
#
# Without --start every program still runs, but each may pay Wine's start-up
# on its own.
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

# Creating a prefix takes seconds and must happen once, even when ctest
# starts several programs at the same moment.  Its output goes nowhere:
# the services it leaves running would otherwise hold the caller's pipe
# open long after the program ends.
ready=$WINEPREFIX/.orvikcrypto-ready
if [ ! -e "$ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -e "$ready" ]; then
            wineboot --init </dev/null >/dev/null 2>&1
            wineserver --wait </dev/null >/dev/null 2>&1 || true
            touch "$ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi

case $1 in
--start)
    # The server stays until --stop; started here, its output redirected,
    # it holds no one's pipe.  One short program warms it up.
    wineserver --persistent </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
--stop)
    wineserver --kill </dev/null >/dev/null 2>&1 || true
    ;;
*)
    # Now and then, under load, Wine 8's own exit path faults in its Unix
    # code after the program has finished (NtCurrentTeb of a thread being
    # torn down) and the process dies of SIGSEGV.  A fault in the program
    # itself never ends like that: Wine turns it into an exception and the
    # process exits with code 5 (access violation).  So a death by SIGSEGV
    # is Wine's, and the program runs once more.
    status=0
    wine "$@" || status=$?
    if [ "$status" -eq 139 ]; then
        echo "wine-run.sh: Wine itself died of SIGSEGV; running $1 again" >&2
        status=0
        wine "$@" || status=$?
    fi
    exit "$status"
    ;;
esac
