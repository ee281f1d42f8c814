# SPDX-License-Identifier: MIT
# postgres: the PostgreSQL extension (sql/postgres/), built against Debian's
# PostgreSQL 15 both ways a packager may build it: with CMake (installed
# with cmake --install --component postgres) and with PGXS (make install
# installcheck).  In a throwaway cluster (sql/tests/postgres/cluster.sh),
# pg_regress runs the regression scripts of sql/tests/postgres against their
# expected output, over the table of records the reference model gives:
# the text functions in databases of four server encodings; a libpq client
# sends every record through bound parameters.  The cluster is stopped and
# removed whatever happens.
config_packages() { echo "${base_packages[@]}" postgresql-15 postgresql-server-dev-15 libpq-dev make; }

pg_bin=/usr/lib/postgresql/15/bin
pg_config=$pg_bin/pg_config
# The server encodings docs/sql.md names; every regression script runs in each.
encodings="UTF8 SQL_ASCII LATIN1 WIN1252"

# check_module FILE: what the server loads needs the C library alone (no
# C++ runtime in its processes) and was built with pg_config's hardening
# and the module's link flags: the stack protector, which no default of the
# compiler turns on here, _FORTIFY_SOURCE, full RELRO and every symbol bound
# at load (tests/check_hardening.sh, as the install configuration checks
# the packaged module).  Both builds go through it: PGXS takes none of the
# CMake build's flags.
check_module() {
    local needed
    needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [ "$needed" = libc.so.6 ] || { echo "postgres: $1 needs: $needed" >&2; return 1; }
    sh "$repo_root/tests/check_hardening.sh" "$1"
}

# compile_flags: from compile commands on stdin, each source's optimisation,
# debug, code generation and warning flags, one "source flag" a line,
# sorted, with the -O that counts (the last) alone.
compile_flags() {
    awk '/ -c / {
        source = $NF; sub(/.*\//, "", source); optimisation = ""
        for (n = 1; n < NF; ++n) {
            if ($n ~ /^-O/) optimisation = $n
            else if ($n ~ /^-(W|f|g)/ && $n != "-Werror") print source, $n
        }
        if (optimisation != "") print source, optimisation
    }' | LC_ALL=C sort -u
}

# installed_files DESTDIR: the files an install under DESTDIR wrote.
installed_files() { (cd "$1" && find . -type f | LC_ALL=C sort); }
# extension_files PKGLIBDIR SHAREDIR: what an install must write, there.
extension_files() {
    printf '.%s\n' "$1/orvikcrypto.so" "$2/extension/orvikcrypto.control" "$2/extension/orvikcrypto--1.0.sql" \
        "$2/extension/orvikcrypto--1.0--1.1.sql" "$2/extension/orvikcrypto--1.1--1.2.sql" | LC_ALL=C sort
}

config_run() {
    local build=$build_root/postgres
    # What this configuration runs and installs, not the suite that native
    # runs: the extension, the SQL tests' programs, and the library and the
    # tool (the full install, the COPY round trip).
    local targets=(orvikcrypto_postgres orvikcrypto_sql_make_cases orvikcrypto_postgres_param_client
        orvikcrypto orvikcrypto_static orvikcrypto_tool)
    configure_and_build postgres "${targets[@]/#/--target=}" -DCMAKE_BUILD_TYPE=Release -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON \
        -DORVIKCRYPTO_BUILD_POSTGRES=ON -DORVIKCRYPTO_BUILD_SQLITE=OFF -DORVIKCRYPTO_BUILD_TESTS=ON \
        -DORVIKCRYPTO_BUILD_EXAMPLES=OFF -DORVIKCRYPTO_BUILD_TOOL=ON -DORVIKCRYPTO_PG_CONFIG=$pg_config
    check_module "$build/sql/postgres/orvikcrypto.so"
    local scratch
    scratch=$(mktemp -d)
    trap "rm -rf '$scratch'" EXIT

    log "cmake: the install folders follow ORVIKCRYPTO_PG_CONFIG in an existing build tree"
    # A pg_config of another server, which names other folders.
    cat >"$scratch/pg_config" <<EOF
#!/bin/sh
case "\$1" in
--pkglibdir) echo /opt/other-postgresql/lib ;;
--sharedir) echo /opt/other-postgresql/share ;;
*) exec $pg_config "\$@" ;;
esac
EOF
    chmod +x "$scratch/pg_config"
    cmake -S "$repo_root" -B "$build" -DORVIKCRYPTO_PG_CONFIG="$scratch/pg_config" >/dev/null
    DESTDIR=$scratch/other cmake --install "$build" --component postgres >/dev/null
    diff -u <(extension_files /opt/other-postgresql/lib /opt/other-postgresql/share) <(installed_files "$scratch/other") ||
        { echo "postgres: re-pointed at another pg_config, cmake installs elsewhere" >&2; return 1; }
    cmake -S "$repo_root" -B "$build" -DORVIKCRYPTO_PG_CONFIG=$pg_config >/dev/null
    cmake --build "$build" -j "$jobs" --target "${targets[@]}"
    DESTDIR=$scratch/cmake cmake --install "$build" --component postgres >/dev/null
    diff -u <(extension_files "$($pg_config --pkglibdir)" "$($pg_config --sharedir)") <(installed_files "$scratch/cmake") ||
        { echo "postgres: pointed back at $pg_config, cmake installs elsewhere" >&2; return 1; }

    log "PGXS: make, make install, beside the CMake build"
    local pgxs=$build_root/postgres-pgxs
    mkdir -p "$pgxs"
    make -C "$pgxs" -f "$repo_root/sql/postgres/Makefile" PG_CONFIG=$pg_config -s clean
    make -C "$pgxs" -f "$repo_root/sql/postgres/Makefile" PG_CONFIG=$pg_config -j "$jobs" -s
    check_module "$pgxs/orvikcrypto.so"
    make -C "$pgxs" -f "$repo_root/sql/postgres/Makefile" PG_CONFIG=$pg_config -s install DESTDIR="$scratch/pgxs"
    diff -u <(installed_files "$scratch/cmake") <(installed_files "$scratch/pgxs") ||
        { echo "postgres: PGXS and CMake install different files" >&2; return 1; }
    # Both compile each source with the same flags, pg_config's (-Werror,
    # which this configuration adds to the CMake build, aside).
    local cmake_flags
    cmake_flags=$(ninja -C "$build" -t commands orvikcrypto_postgres | compile_flags)
    [ "$(awk '{ print $1 }' <<<"$cmake_flags" | uniq | tr '\n' ' ')" = "code_page.c orvikcrypto.c record_transform_c.cpp " ] ||
        { echo "postgres: no compile commands for the module's three sources" >&2; return 1; }
    diff -u <(echo "$cmake_flags") \
        <(make -C "$pgxs" -f "$repo_root/sql/postgres/Makefile" PG_CONFIG=$pg_config -n -B -s | compile_flags) ||
        { echo "postgres: PGXS and CMake compile the module with different flags" >&2; return 1; }

    log "the extension as CMake installs it"
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo cmake --install "$build" --component postgres >/dev/null
    local regress=$build/sql/tests/regress
    rm -rf "$regress"
    mkdir -p "$regress"
    # The regression scripts read the records from the folder they run in.
    "$build/sql/tests/orvikcrypto_sql_make_cases" postgres >"$regress/cases_postgres.sql"

    export PATH=$pg_bin:$PATH
    source "$repo_root/sql/tests/postgres/cluster.sh"
    trap "pg_cluster_stop; rm -rf '$scratch'" EXIT
    pg_cluster_start

    # pg_regress makes each database with the encoding asked for; every
    # script runs in each of the encodings docs/sql.md names.
    local encoding
    for encoding in $encodings; do
        log "pg_regress in a $encoding database: orvikcrypto text_encodings"
        (cd "$regress" && "$(dirname "$($pg_config --pgxs)")/../test/regress/pg_regress" \
            --inputdir="$repo_root/sql/tests/postgres" --outputdir="$regress/$encoding" --bindir=$pg_bin \
            --dbname="orvikcrypto_$encoding" --encoding=$encoding orvikcrypto text_encodings) ||
            { cat "$regress/$encoding/regression.diffs" >&2; return 1; }
    done

    log "libpq client: every record through bound parameters"
    PGDATABASE=orvikcrypto_UTF8 "$build/sql/tests/orvikcrypto_postgres_param_client"

    log "COPY's text format through the tool (--escapes postgres) and back into the database"
    PGDATABASE=orvikcrypto_UTF8 python3 "$repo_root/sql/tests/postgres/copy_round_trip.py" \
        --tool "$build/cli/orvikcrypto"

    log "PGXS: make install installcheck"
    $sudo make -C "$pgxs" -f "$repo_root/sql/postgres/Makefile" PG_CONFIG=$pg_config -s install
    make -C "$pgxs" -f "$repo_root/sql/postgres/Makefile" PG_CONFIG=$pg_config installcheck ||
        { cat "$pgxs/regression.diffs" >&2; return 1; }
    # And in the other encodings, as docs/sql.md gives the command.
    for encoding in $encodings; do
        [ "$encoding" != UTF8 ] || continue
        log "PGXS: make installcheck ENCODING=$encoding NO_LOCALE=1"
        make -C "$pgxs" -f "$repo_root/sql/postgres/Makefile" PG_CONFIG=$pg_config installcheck \
            ENCODING=$encoding NO_LOCALE=1 || { cat "$pgxs/regression.diffs" >&2; return 1; }
    done

    # A full install leaves the server's folders alone.
    DESTDIR=$scratch/full cmake --install "$build" >/dev/null
    if find "$scratch/full" -name 'orvikcrypto.control' -o -name 'orvikcrypto.so' | grep -q .; then
        echo "postgres: a plain cmake --install installs the extension" >&2
        return 1
    fi
}
