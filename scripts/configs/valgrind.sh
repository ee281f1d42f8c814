# SPDX-License-Identifier: MIT
# valgrind: the native suite with every test process under memcheck; any
# error and any block not freed at exit, reachable or not, fails the test.
# ctest starts each test through the emulator, the executable listings that
# discover the GoogleTest cases included.  nouserintercepts leaves the
# allocation tests' own operator new in place (it allocates with malloc, which
# memcheck still watches).
#
# The tool's end-to-end driver runs every start of the tool under memcheck
# too (ORVIKCRYPTO_TOOL_TEST_EMULATOR), where a block still reachable at exit
# does not fail: the driver ends runs with SIGINT, SIGTERM, SIGHUP and
# SIGQUIT, and there every block in use is still reachable.  Memory errors
# and lost blocks (definite, indirect, possible) fail as everywhere.
config_packages() { echo "${base_packages[@]}" valgrind; }
config_run() {
    local memcheck="valgrind;--tool=memcheck;--error-exitcode=99;--leak-check=full"
    local tool_memcheck="$memcheck;--show-leak-kinds=definite,indirect,possible"
    tool_memcheck+=";--errors-for-leak-kinds=definite,indirect,possible;--quiet"
    memcheck+=";--show-leak-kinds=all;--errors-for-leak-kinds=all;--soname-synonyms=somalloc=nouserintercepts;--quiet"
    configure_and_build valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$memcheck" -DORVIKCRYPTO_TOOL_TEST_EMULATOR="$tool_memcheck"
    run_ctest valgrind
}
