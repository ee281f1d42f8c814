# SPDX-License-Identifier: MIT
# asan-ubsan: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang (so its warnings are errors
# too); the first report of either ends the test that made it.
config_packages() { echo "${base_packages[@]}" clang libclang-rt-14-dev; }
config_run() {
    asan_ubsan_build asan-ubsan clang clang++
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1 \
    UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
        run_ctest asan-ubsan
}
