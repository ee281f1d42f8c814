# SPDX-License-Identifier: MIT
# lint: clang-tidy (checks in .clang-tidy) and cppcheck over the core,
# lib/ (cipher/, exports/ and cxx/); any finding fails.
config_packages() { echo "${base_packages[@]}" clang clang-tidy cppcheck; }
config_run() {
    cmake -S "$repo_root" -B "$build_root/lint" -G Ninja "${wanted_parts[@]}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DORVIKCRYPTO_BUILD_TESTS=OFF -DORVIKCRYPTO_BUILD_EXAMPLES=OFF >/dev/null
    # The cipher is header-only; the exports and cxx/ include all of it.
    # It counts what it suppressed in system headers, on stderr, for each file.
    # Only what this build compiles: the Windows-only sources need the
    # Windows headers, and the cross builds' -Werror covers them.
    local sources
    mapfile -t sources < <(python3 - "$build_root/lint/compile_commands.json" <<'PY'
import json, sys
for entry in json.load(open(sys.argv[1])):
    if "/lib/exports/" in entry["file"] or "/lib/cxx/" in entry["file"]:
        print(entry["file"])
PY
    )
    printf '%s\n' "${sources[@]}" | sort -u | xargs clang-tidy -p "$build_root/lint" --quiet 2>&1 |
        { grep -v '^[0-9]* warnings generated\.$' || true; }
    cppcheck --enable=warning,style,performance,portability --std=c++17 --language=c++ \
        --error-exitcode=1 --quiet -I "$repo_root/lib" -I "$repo_root/lib/include" "$repo_root/lib"
    # The core uses nothing of the applications around it: its files name
    # only its own headers (cipher/, exports/, the public orvikcrypto*).
    local foreign
    foreign=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$repo_root/lib" |
        grep -vE '#[[:space:]]*include[[:space:]]*"(cipher/|exports/|orvikcrypto[/.])' || true)
    [ -z "$foreign" ] || { echo "lint: lib/ includes files from outside the core:" >&2; echo "$foreign" >&2; return 1; }
    log "lint: clang-tidy and cppcheck found nothing in lib/, which includes nothing from outside it"
}
