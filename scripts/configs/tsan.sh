# SPDX-License-Identifier: MIT
# tsan: the thread tests under ThreadSanitizer, with clang.  Only their
# executable is built: the allocation tests replace operator new, which the
# sanitizer's runtime defines as well.
config_packages() { echo "${base_packages[@]}" clang libclang-rt-14-dev; }
config_run() {
    cmake -S "$repo_root" -B "$build_root/tsan" -G Ninja "${wanted_parts[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
        -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON >/dev/null
    cmake --build "$build_root/tsan" -j "$jobs" --target orvikcrypto_thread_tests
    TSAN_OPTIONS=halt_on_error=1:abort_on_error=1 run_ctest tsan -R "^Threads\\."
}
