#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What orvik_crypto costs PostgreSQL per row: builds and installs the
# extension into Debian's PostgreSQL 15, starts a throwaway cluster
# (sql/tests/postgres/cluster.sh) and runs bench/sql_postgres_bench.c
# against it; the cluster goes away whatever happens.
#
#   bench/sql_postgres.sh [ROUNDS]      (default 7)
#
# The figures in docs/sql.md come from it.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"

ensure_packages "${base_packages[@]}" postgresql-15 postgresql-server-dev-15 libpq-dev
pg_config=/usr/lib/postgresql/15/bin/pg_config
configure_and_build bench-postgres -DCMAKE_BUILD_TYPE=Release -DORVIKCRYPTO_BUILD_POSTGRES=ON \
    -DORVIKCRYPTO_BUILD_SQLITE=OFF -DORVIKCRYPTO_BUILD_TESTS=OFF -DORVIKCRYPTO_BUILD_EXAMPLES=OFF \
    -DORVIKCRYPTO_BUILD_TOOL=OFF -DORVIKCRYPTO_PG_CONFIG=$pg_config
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo cmake --install "$build_root/bench-postgres" --component postgres >/dev/null

client=$build_root/bench-postgres/sql_postgres_bench
cc -O2 -std=c99 -D_POSIX_C_SOURCE=200809L -Wall -Wextra -Werror -I"$($pg_config --includedir)" \
    -o "$client" "$repo_root/bench/sql_postgres_bench.c" -L"$($pg_config --libdir)" -lpq

export PATH=/usr/lib/postgresql/15/bin:$PATH
source "$repo_root/sql/tests/postgres/cluster.sh"
trap pg_cluster_stop EXIT
pg_cluster_start
psql -X -q -v ON_ERROR_STOP=1 -c 'CREATE EXTENSION orvikcrypto'

"$client" "${1:-7}"
printf '\nMachine: %s, %s cores; PostgreSQL %s; %s.\n' \
    "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')" "$(nproc)" \
    "$(postgres --version | awk '{ print $3 }')" "$(date -u +%Y-%m-%d)"
