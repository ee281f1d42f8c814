# SPDX-License-Identifier: MIT
# valgrind: the native suite with every test process under memcheck; any
# error and any block not freed at exit, reachable or not, fails the test.
# ctest starts each test through the emulator; each GoogleTest program runs
# whole, all its cases in one process (ORVIKCRYPTO_TEST_WHOLE_PROGRAMS),
# since a start under memcheck costs half a second.  nouserintercepts leaves the
# allocation tests' own operator new in place (it allocates with malloc, which
# memcheck still watches).
#
# The tool's end-to-end driver runs every start of the tool under memcheck
# too (ORVIKCRYPTO_TOOL_TEST_EMULATOR), where a block still reachable at exit
# does not fail: the driver ends runs with SIGINT, SIGTERM, SIGHUP and
# SIGQUIT, and there every block in use is still reachable.  Memory errors
# and lost blocks (definite, indirect, possible) fail as everywhere.
#
# The driver starts the tool some 540 times, and most of a start under
# memcheck is its own: two options take a quarter off each, and leave the
# checks as they are.  Reading no inlined frames' debug information: a
# report's stack then names the function an inlined frame is in (to see
# those frames, run the failing test again with --read-inline-info=yes in
# the emulator).  Translating code a block at a time, without following
# branches into one larger block (--vex-guest-chase=no): what runs long,
# such as the suite's programs, takes as long as before.
config_packages() { echo "${base_packages[@]}" valgrind; }
config_run() {
    local memcheck="valgrind;--tool=memcheck;--error-exitcode=99;--leak-check=full;--read-inline-info=no;--vex-guest-chase=no"
    local tool_memcheck="$memcheck;--show-leak-kinds=definite,indirect,possible"
    tool_memcheck+=";--errors-for-leak-kinds=definite,indirect,possible;--quiet"
    memcheck+=";--show-leak-kinds=all;--errors-for-leak-kinds=all;--soname-synonyms=somalloc=nouserintercepts;--quiet"
    configure_and_build valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON \
        -DORVIKCRYPTO_TEST_WHOLE_PROGRAMS=ON \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$memcheck" -DORVIKCRYPTO_TOOL_TEST_EMULATOR="$tool_memcheck"
    run_ctest valgrind
}
