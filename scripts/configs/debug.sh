# SPDX-License-Identifier: MIT
# debug: the whole suite built Debug, as an IDE builds it, warnings as
# errors: with clang, and with clang on the portable loops that every target
# but x86-64 takes (at -O0 Clang emits what it would inline, and once
# exported a std::min instance from them).  gcc's Debug build, and the whole
# suite on it, is the default configuration of build-variants' Ninja
# Multi-Config build.
config_packages() { echo "${base_packages[@]}" clang; }
config_run() {
    configure_and_build debug-clang -DCMAKE_BUILD_TYPE=Debug -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    run_ctest debug-clang
    configure_and_build debug-clang-portable -DCMAKE_BUILD_TYPE=Debug -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-DORVIKCRYPTO_PORTABLE
    run_ctest debug-clang-portable
}
