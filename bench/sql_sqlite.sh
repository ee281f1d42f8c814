#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the orvikcrypto functions cost SQLite per row: builds the SQLite
# extension and runs bench/sql_sqlite_bench.c over an in-memory table.
#
#   bench/sql_sqlite.sh [ROUNDS]      (default 7)
#
# With ORVIKCRYPTO_BENCH_BEFORE=REVISION (a git revision of this
# repository), that revision's module is built too, with the flags the
# CMake build gives the module (-O3, no exceptions or RTTI, names hidden),
# and the same run times a key that changes every row through it.
#
# The figures in docs/sql.md come from it.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"

ensure_packages "${base_packages[@]}" libsqlite3-dev
configure_and_build bench-sqlite -DCMAKE_BUILD_TYPE=Release -DORVIKCRYPTO_BUILD_SQLITE=ON \
    -DORVIKCRYPTO_BUILD_POSTGRES=OFF -DORVIKCRYPTO_BUILD_TESTS=OFF -DORVIKCRYPTO_BUILD_EXAMPLES=OFF \
    -DORVIKCRYPTO_BUILD_TOOL=OFF
build=$build_root/bench-sqlite
cc -O2 -std=c99 -D_POSIX_C_SOURCE=200809L -Wall -Wextra -Werror -o "$build/sql_sqlite_bench" \
    "$repo_root/bench/sql_sqlite_bench.c" -lsqlite3

before=()
if [ -n "${ORVIKCRYPTO_BENCH_BEFORE:-}" ]; then
    rm -rf "$build/before"
    mkdir -p "$build/before"
    git -C "$repo_root" archive "$ORVIKCRYPTO_BENCH_BEFORE" | tar -x -C "$build/before"
    c++ -std=c++17 -O3 -DNDEBUG -fPIC -shared -fno-exceptions -fno-rtti -fvisibility=hidden \
        -fvisibility-inlines-hidden -I"$build/before/lib" -I"$build/before" -o "$build/before/orvikcrypto_sqlite.so" \
        "$build/before/sql/sqlite/orvikcrypto_sqlite.cpp" "$build/before/sql/sqlite/code_page.cpp"
    before=("$build/before/orvikcrypto_sqlite.so")
    echo "Before the kept key: $(git -C "$repo_root" rev-parse --short "$ORVIKCRYPTO_BENCH_BEFORE")"
fi

"$build/sql_sqlite_bench" "$build/sql/sqlite/orvikcrypto_sqlite.so" "${1:-7}" "${before[@]}"
printf '\nMachine: %s, %s vCPUs; load average %s; SQLite %s; %s.\n' \
    "$(lscpu | sed -n 's/^Model name: *//p')" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" \
    "$(sqlite3 --version | awk '{ print $1 }')" "$(date -u +%Y-%m-%d)"
