# SPDX-License-Identifier: MIT
# fuzz: the fuzz targets in fuzz/ under libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer: the transform against its model for
# ORVIKCRYPTO_FUZZ_SECONDS (60 by default), then the tool's table readers
# for ORVIKCRYPTO_TABLE_FUZZ_SECONDS (30).  Each starts from its corpus in
# fuzz/ and keeps what it finds in build/fuzz/; an input that fails lands in
# build/fuzz/artifacts/.
config_packages() { echo "${base_packages[@]}" clang libclang-rt-14-dev libfuzzer-14-dev; }

# run_fuzzer NAME SECONDS MAX_LEN SEED_CORPUS
run_fuzzer() {
    local name=$1 seconds=$2 max_len=$3 seeds=$4
    local work="$build_root/fuzz"
    mkdir -p "$work/corpus/$name" "$work/artifacts"
    if ! ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$work/fuzz/$name" -max_total_time="$seconds" \
        -max_len="$max_len" -timeout=10 -print_final_stats=1 -artifact_prefix="$work/artifacts/$name-" \
        "$work/corpus/$name" "$seeds"; then
        log "$name failed: copy the input from $work/artifacts/ into $seeds/ under a name that says what it found, so that every build replays it, and fix the fault"
        return 1
    fi
}

config_run() {
    local flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
    configure_and_build fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DORVIKCRYPTO_BUILD_TESTS=OFF -DORVIKCRYPTO_BUILD_EXAMPLES=OFF \
        -DORVIKCRYPTO_BUILD_FUZZER=ON -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON
    run_fuzzer orvikcrypto_fuzzer "${ORVIKCRYPTO_FUZZ_SECONDS:-60}" 2048 "$repo_root/fuzz/corpus"
    run_fuzzer orvikcrypto_table_fuzzer "${ORVIKCRYPTO_TABLE_FUZZ_SECONDS:-30}" 4096 "$repo_root/fuzz/table-corpus"
}
