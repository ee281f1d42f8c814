# SPDX-License-Identifier: MIT
# bench-smoke: the benchmark built and run once, briefly, so that it cannot
# rot: every peer wrapper still proves its agreement with us, every workload
# still runs.  No time is checked.
config_packages() { echo "${base_packages[@]}" "${bench_packages[@]}"; }
config_run() {
    ORVIKCRYPTO_BENCH_OUT="$build_root/bench-smoke-results" \
        "$repo_root/scripts/bench" --rounds=1 --benchmark_min_time=0.001
    local out="$build_root/bench-smoke-results"
    [ -s "$out/results.csv" ] && [ -s "$out/chart.png" ] && grep -q '^| crypto/16 ' "$out/ratios.md"
    # The batch benchmark checks every batch row against crypto() first.
    local batch
    batch=$("$build_root/bench/bench/orvikcrypto_batch_bench" --messages 2000 --rounds 1)
    grep -q '^| batch, one key' <<<"$batch" && grep -q '^| batch, a key each: a generator a message' <<<"$batch"
}
