# SPDX-License-Identifier: MIT
# sqlite: the loadable SQLite extension (sql/sqlite/) through Debian's
# sqlite3 shell and through a small C host, both against the table of
# records the reference model gives (sql/tests/make_cases.cpp), the host
# also under valgrind; its text functions through Debian's python3 against
# Python's codecs; then a renamed copy, and the installed module, loaded
# from lib/ by the default entry point.
config_packages() { echo "${base_packages[@]}" libsqlite3-dev sqlite3 valgrind; }
config_run() {
    local build=$build_root/sqlite
    # What this configuration runs, not the suite that native runs.
    configure_and_build sqlite --target=orvikcrypto_sqlite --target=orvikcrypto_sql_make_cases \
        --target=orvikcrypto_sqlite_host -DCMAKE_BUILD_TYPE=Release -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON \
        -DORVIKCRYPTO_BUILD_SQLITE=ON -DORVIKCRYPTO_BUILD_TESTS=ON -DORVIKCRYPTO_BUILD_EXAMPLES=OFF \
        -DORVIKCRYPTO_BUILD_TOOL=OFF
    local module=$build/sql/sqlite/orvikcrypto_sqlite.so cases=$build/sql/tests/cases_sqlite.sql
    "$build/sql/tests/orvikcrypto_sql_make_cases" sqlite >"$cases"

    # The two entry points and nothing else, and no C++ runtime pulled into
    # the host: the module needs the C library alone.
    local symbols needed
    symbols=$(nm -D --defined-only "$module" | awk '{ print $3 }' | LC_ALL=C sort | tr '\n' ' ')
    needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [ "$symbols" = "sqlite3_extension_init sqlite3_orvikcryptosqlite_init " ] ||
        { echo "sqlite: the module defines: $symbols" >&2; return 1; }
    [ "$needed" = libc.so.6 ] || { echo "sqlite: the module needs: $needed" >&2; return 1; }

    log "sqlite3 shell: sql/tests/sqlite/checks.sql"
    # .load without an entry point, as users type it; stderr too, since the
    # error cases are part of the expected output.
    sqlite3 -batch -cmd ".load ${module%.so}" -cmd ".read $cases" :memory: \
        <"$repo_root/sql/tests/sqlite/checks.sql" >"$build/sql/tests/checks.out" 2>&1 || true
    diff -u "$repo_root/sql/tests/sqlite/checks.out" "$build/sql/tests/checks.out"

    log "C host: sqlite3_load_extension() and bound parameters"
    "$build/sql/tests/orvikcrypto_sqlite_host" "$module" "$cases"
    # Once more under memcheck: no read past a value SQLite hands over, and
    # every result goes back to SQLite's allocator.
    valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all --quiet \
        "$build/sql/tests/orvikcrypto_sqlite_host" "$module" "$cases"

    log "Debian's python3: the text functions against Python's codecs"
    /usr/bin/python3 "$repo_root/sql/tests/sqlite/code_pages.py" "$module"

    local scratch
    scratch=$(mktemp -d)
    trap "rm -rf '$scratch'" EXIT
    log "a renamed copy, by the default entry point"
    # Its name gives sqlite3_renamedcopy_init, which it lacks; SQLite tries
    # sqlite3_extension_init first.
    cp "$module" "$scratch/renamed-copy.so"
    "$build/sql/tests/orvikcrypto_sqlite_host" "$scratch/renamed-copy.so" "$cases"

    log "the installed module"
    cmake --install "$build" --prefix "$scratch/prefix" --component sqlite >/dev/null
    [ -f "$scratch/prefix/lib/orvikcrypto_sqlite.so" ] || { echo "sqlite: lib/orvikcrypto_sqlite.so is not installed" >&2; return 1; }
    "$build/sql/tests/orvikcrypto_sqlite_host" "$scratch/prefix/lib/orvikcrypto_sqlite.so" "$cases"
}
