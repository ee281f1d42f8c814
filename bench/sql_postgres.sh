#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the orvikcrypto functions cost PostgreSQL per row: builds the
# extension for Debian's PostgreSQL 15, starts a throwaway cluster
# (sql/tests/postgres/cluster.sh) and runs bench/sql_postgres_bench.c
# against it; the cluster goes away whatever happens.
#
#   bench/sql_postgres.sh [ROUNDS]      (default 7)
#
# With ORVIKCRYPTO_BENCH_BEFORE=REVISION (a git revision of this
# repository), that revision's module is built too (PGXS) and loaded beside
# this tree's as before_cache.orvik_crypto_bytes, so that the same
# run times a key that changes every row then and now.
#
# The figures in docs/sql.md come from it.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"

ensure_packages "${base_packages[@]}" postgresql-15 postgresql-server-dev-15 libpq-dev
pg_config=/usr/lib/postgresql/15/bin/pg_config
configure_and_build bench-postgres -DCMAKE_BUILD_TYPE=Release -DORVIKCRYPTO_BUILD_POSTGRES=ON \
    -DORVIKCRYPTO_BUILD_SQLITE=OFF -DORVIKCRYPTO_BUILD_TESTS=OFF -DORVIKCRYPTO_BUILD_EXAMPLES=OFF \
    -DORVIKCRYPTO_BUILD_TOOL=OFF -DORVIKCRYPTO_PG_CONFIG=$pg_config
client=$build_root/bench-postgres/sql_postgres_bench
cc -O2 -std=c99 -D_POSIX_C_SOURCE=200809L -Wall -Wextra -Werror -I"$($pg_config --includedir)" \
    -o "$client" "$repo_root/bench/sql_postgres_bench.c" -L"$($pg_config --libdir)" -lpq

export PATH=/usr/lib/postgresql/15/bin:$PATH
source "$repo_root/sql/tests/postgres/cluster.sh"
trap pg_cluster_stop EXIT
pg_cluster_start
# The module as this tree builds it, from the throwaway cluster's folder, not
# from the server's: others on the machine may install theirs there at any
# time.  The functions are the extension's, from its scripts, with the
# module's path in place of MODULE_PATHNAME.
cp "$build_root/bench-postgres/sql/postgres/orvikcrypto.so" "$pg_scratch/orvikcrypto.so"
chmod a+r "$pg_scratch/orvikcrypto.so"
for script in orvikcrypto--1.0.sql orvikcrypto--1.0--1.1.sql orvikcrypto--1.1--1.2.sql; do
    sed -e "s|MODULE_PATHNAME|$pg_scratch/orvikcrypto.so|" -e '/^\\echo/d' "$repo_root/sql/postgres/$script"
done | psql -X -q -v ON_ERROR_STOP=1
if [ -n "${ORVIKCRYPTO_BENCH_BEFORE:-}" ]; then
    before=$build_root/bench-postgres-before
    rm -rf "$before"
    mkdir -p "$before/src" "$before/build"
    git -C "$repo_root" archive "$ORVIKCRYPTO_BENCH_BEFORE" | tar -x -C "$before/src"
    make -C "$before/build" -f "$before/src/sql/postgres/Makefile" PG_CONFIG=$pg_config -s -j 4 >/dev/null
    # Where the server, which may run as another user, can read it.
    cp "$before/build/orvikcrypto.so" "$pg_scratch/before_cache.so"
    chmod a+r "$pg_scratch/before_cache.so"
    psql -X -q -v ON_ERROR_STOP=1 -c 'CREATE SCHEMA before_cache' -c \
        "CREATE FUNCTION before_cache.orvik_crypto_bytes(bytea, bytea) RETURNS bytea AS '$pg_scratch/before_cache.so', 'orvik_crypto_bytes' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE COST 5"
    echo "Before the kept key: $(git -C "$repo_root" rev-parse --short "$ORVIKCRYPTO_BENCH_BEFORE")"
fi

"$client" "${1:-7}"
printf '\nMachine: %s, %s vCPUs; load average %s; PostgreSQL %s; %s.\n' \
    "$(lscpu | sed -n 's/^Model name: *//p')" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" \
    "$(postgres --version | awk '{ print $3 }')" "$(date -u +%Y-%m-%d)"
