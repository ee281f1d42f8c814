# SPDX-License-Identifier: MIT
# lint: clang-tidy (checks in .clang-tidy, and those of cli/, sql/ and
# python/ext/, which relax a few for the code around the core) over the core
# under lib/ (cipher/, exports/ and cxx/), the tool, both SQL extensions and
# the Python module; cppcheck over lib/; any finding fails, and so does a
# file of lib/ that includes one from outside it.
#
# With ORVIKCRYPTO_LINT_CHANGED=1 (scripts/test quick) clang-tidy reads only
# the sources changed since main (ORVIKCRYPTO_LINT_BASE, committed or not),
# those beside a changed header, and all of them once a header of the core
# or a .clang-tidy changed.
config_packages() {
    echo "${base_packages[@]}" clang clang-tidy cppcheck libsqlite3-dev postgresql-server-dev-15 python3-dev
}
config_run() {
    local build=$build_root/lint
    cmake -S "$repo_root" -B "$build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DORVIKCRYPTO_BUILD_TESTS=OFF -DORVIKCRYPTO_BUILD_EXAMPLES=OFF -DORVIKCRYPTO_BUILD_TOOL=ON \
        -DORVIKCRYPTO_BUILD_SQLITE=ON -DORVIKCRYPTO_BUILD_POSTGRES=ON \
        -DORVIKCRYPTO_PG_CONFIG=/usr/lib/postgresql/15/bin/pg_config >/dev/null
    # The Python module is built by setup.py, not CMake: it is linted with
    # the core's include folders, Python's headers and the version header
    # setup.py would write.
    mkdir -p "$build/python-generated"
    printf '#define ORVIKCRYPTO_VERSION "lint"\n' >"$build/python-generated/orvikcrypto_version.h"
    local python_include
    python_include=$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["include"])')

    local changed=()
    if [ "${ORVIKCRYPTO_LINT_CHANGED:-0}" = 1 ]; then
        local base
        base=$(git -C "$repo_root" merge-base HEAD "${ORVIKCRYPTO_LINT_BASE:-main}" 2>/dev/null) ||
            base=HEAD
        mapfile -t changed < <(cd "$repo_root" && {
            git diff --name-only "$base" --
            git ls-files --others --exclude-standard
        } | sort -u)
        log "lint: ${#changed[@]} file(s) changed since ${ORVIKCRYPTO_LINT_BASE:-main}"
    fi

    # One line per source: the file, then "python" for the module (linted
    # with the flags given here) or "db" (with the build's compile command).
    # Only what this build compiles: the Windows-only sources need the
    # Windows headers, and the cross builds' -Werror covers them.
    local sources
    mapfile -t sources < <(python3 - "$build/compile_commands.json" "$repo_root" "${changed[@]}" <<'PY'
import json, os, sys
db, root, changed = sys.argv[1], sys.argv[2], sys.argv[3:]
scope = ("/lib/exports/", "/lib/cxx/", "/cli/", "/sql/")
files = sorted({e["file"] for e in json.load(open(db)) if any(s in e["file"] for s in scope)})
items = [(f, "db") for f in files] + [(os.path.join(root, "python/ext/orvikcrypto_module.cpp"), "python")]
if os.environ.get("ORVIKCRYPTO_LINT_CHANGED") == "1":
    changed = [os.path.join(root, c) for c in changed]
    headers = [c for c in changed if c.endswith(".h")]
    settings = any(os.path.basename(c) == ".clang-tidy" for c in changed)
    if not settings and not any(h.startswith(os.path.join(root, "lib") + "/") for h in headers):
        folders = {os.path.dirname(h) for h in headers}
        items = [(f, how) for f, how in items if f in changed or os.path.dirname(f) in folders]
for f, how in items:
    print(f, how)
PY
    )
    local db=() python=() line
    for line in "${sources[@]}"; do
        case $line in
        *" python") python+=("${line% python}") ;;
        *) db+=("${line% db}") ;;
        esac
    done
    log "lint: clang-tidy over $((${#db[@]} + ${#python[@]})) source(s)"
    # clang-tidy counts what it suppressed in system headers, on stderr, for
    # each file; a finding makes its exit status non-zero.
    if ((${#db[@]})); then
        printf '%s\n' "${db[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet 2>&1 |
            { grep -v '^[0-9]* warnings generated\.$' || true; }
    fi
    if ((${#python[@]})); then
        local includes
        includes=$(python3 - "$build/compile_commands.json" <<'PY'
import json, shlex, sys
for e in json.load(open(sys.argv[1])):
    if "/lib/exports/" in e["file"]:
        words = shlex.split(e["command"])
        print(" ".join(w for w in words if w.startswith("-I")))
        break
PY
        )
        # shellcheck disable=SC2086 # the include flags are words
        clang-tidy --quiet "${python[@]}" -- -std=c++17 -x c++ $includes -I"$build/python-generated" \
            -I"$python_include" -DPy_LIMITED_API=0x030B0000 2>&1 |
            { grep -v '^[0-9]* warnings generated\.$' || true; }
    fi
    cppcheck --enable=warning,style,performance,portability --std=c++17 --language=c++ \
        --error-exitcode=1 --quiet -I "$repo_root/lib" -I "$repo_root/lib/include" "$repo_root/lib"
    # The core uses nothing of the applications around it: its files name
    # only its own headers (cipher/, exports/, the public orvikcrypto*).
    local foreign
    foreign=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$repo_root/lib" |
        grep -vE '#[[:space:]]*include[[:space:]]*"(cipher/|exports/|orvikcrypto[/.])' || true)
    [ -z "$foreign" ] || { echo "lint: lib/ includes files from outside the core:" >&2; echo "$foreign" >&2; return 1; }
    log "lint: clang-tidy and cppcheck found nothing, and lib/ includes nothing from outside it"
}
