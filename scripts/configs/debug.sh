# SPDX-License-Identifier: MIT
# debug: the whole suite built Debug, as an IDE builds it, warnings as
# errors: with gcc, with clang, and with clang on the portable loops that
# every target but x86-64 takes (at -O0 Clang emits what it would inline, and
# once exported a std::min instance from them).
config_packages() { echo "${base_packages[@]}" clang; }
config_run() {
    configure_and_build debug-gcc -DCMAKE_BUILD_TYPE=Debug -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
    run_ctest debug-gcc
    configure_and_build debug-clang -DCMAKE_BUILD_TYPE=Debug -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    run_ctest debug-clang
    configure_and_build debug-clang-portable -DCMAKE_BUILD_TYPE=Debug -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-DORVIKCRYPTO_PORTABLE
    run_ctest debug-clang-portable
}
