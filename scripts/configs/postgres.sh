# SPDX-License-Identifier: MIT
# postgres: the PostgreSQL extension (sql/postgres/), built against Debian's
# PostgreSQL 15 and installed into it with cmake --install --component
# postgres; a throwaway cluster (sql/tests/postgres/cluster.sh) runs the
# regression script sql/tests/postgres/orvikcrypto.sql against its expected
# output, over the table of records the reference model gives, and a libpq
# client sends every record through bound parameters.  The cluster is
# stopped and removed whatever happens.
config_packages() { echo "${base_packages[@]}" postgresql-15 postgresql-server-dev-15 libpq-dev; }
config_run() {
    local build=$build_root/postgres
    configure_and_build postgres -DCMAKE_BUILD_TYPE=Release -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON \
        -DORVIKCRYPTO_BUILD_POSTGRES=ON -DORVIKCRYPTO_BUILD_SQLITE=OFF -DORVIKCRYPTO_BUILD_TESTS=ON \
        -DORVIKCRYPTO_BUILD_EXAMPLES=OFF -DORVIKCRYPTO_BUILD_TOOL=OFF \
        -DORVIKCRYPTO_PG_CONFIG=/usr/lib/postgresql/15/bin/pg_config
    local module=$build/sql/postgres/orvikcrypto.so cases=$build/sql/tests/cases_postgres.sql
    "$build/sql/tests/orvikcrypto_sql_make_cases" postgres >"$cases"

    # No C++ runtime in the server's processes: the module needs the C
    # library alone.
    local needed
    needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [ "$needed" = libc.so.6 ] || { echo "postgres: the module needs: $needed" >&2; return 1; }

    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo cmake --install "$build" --component postgres
    local pg_config=/usr/lib/postgresql/15/bin/pg_config
    local file
    for file in "$($pg_config --pkglibdir)/orvikcrypto.so" "$($pg_config --sharedir)/extension/orvikcrypto.control" \
        "$($pg_config --sharedir)/extension/orvikcrypto--1.0.sql"; do
        [ -f "$file" ] || { echo "postgres: $file is not installed" >&2; return 1; }
    done

    export PATH=/usr/lib/postgresql/15/bin:$PATH
    source "$repo_root/sql/tests/postgres/cluster.sh"
    trap pg_cluster_stop EXIT
    pg_cluster_start
    psql -X -q -v ON_ERROR_STOP=1 -c 'CREATE DATABASE orvikcrypto_test'
    export PGDATABASE=orvikcrypto_test
    psql -X -q -v ON_ERROR_STOP=1 -f "$cases"

    log "psql: sql/tests/postgres/orvikcrypto.sql"
    # As pg_regress runs psql: statements echoed, errors inline.
    psql -X -a -q <"$repo_root/sql/tests/postgres/orvikcrypto.sql" >"$build/sql/tests/orvikcrypto.out" 2>&1 || true
    diff -u "$repo_root/sql/tests/postgres/orvikcrypto.out" "$build/sql/tests/orvikcrypto.out"

    log "libpq client: every record through bound parameters"
    "$build/sql/tests/orvikcrypto_postgres_param_client"

    # A full install leaves the server's folders alone.
    local scratch
    scratch=$(mktemp -d)
    DESTDIR=$scratch cmake --install "$build" >/dev/null
    if find "$scratch" -name 'orvikcrypto.control' -o -name 'orvikcrypto.so' | grep -q .; then
        echo "postgres: a plain cmake --install installs the extension" >&2
        rm -rf "$scratch"
        return 1
    fi
    rm -rf "$scratch"
}
