# SPDX-License-Identifier: MIT
# valgrind: the native suite with every test process under memcheck; any
# error and any block not freed at exit, reachable or not, fails the test.
# ctest starts each test through the emulator, the executable listings that
# discover the GoogleTest cases included.  nouserintercepts leaves the
# allocation tests' own operator new in place (it allocates with malloc, which
# memcheck still watches).
config_packages() { echo "${base_packages[@]}" valgrind; }
config_run() {
    local memcheck="valgrind;--tool=memcheck;--error-exitcode=99;--leak-check=full;--show-leak-kinds=all"
    memcheck+=";--errors-for-leak-kinds=all;--soname-synonyms=somalloc=nouserintercepts;--quiet"
    configure_and_build valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$memcheck"
    run_ctest valgrind
}
