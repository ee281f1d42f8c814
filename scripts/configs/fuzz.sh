# SPDX-License-Identifier: MIT
# fuzz: the differential fuzz target in fuzz/ under libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, for ORVIKCRYPTO_FUZZ_SECONDS (60 by
# default).  It starts from fuzz/corpus/ and keeps what it finds in
# build/fuzz/corpus/; an input that fails lands in build/fuzz/artifacts/.
config_packages() { echo "${base_packages[@]}" clang libclang-rt-14-dev libfuzzer-14-dev; }
config_run() {
    local flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
    configure_and_build fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DORVIKCRYPTO_BUILD_TESTS=OFF -DORVIKCRYPTO_BUILD_EXAMPLES=OFF \
        -DORVIKCRYPTO_BUILD_FUZZER=ON -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON
    local work="$build_root/fuzz"
    mkdir -p "$work/corpus" "$work/artifacts"
    if ! ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$work/fuzz/orvikcrypto_fuzzer" -max_total_time="${ORVIKCRYPTO_FUZZ_SECONDS:-60}" \
        -max_len=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
        "$work/corpus" "$repo_root/fuzz/corpus"; then
        log "the fuzzer failed: copy the input from $work/artifacts/ into fuzz/corpus/ under a name that says what it found, so that every build replays it, and fix the fault"
        return 1
    fi
}
