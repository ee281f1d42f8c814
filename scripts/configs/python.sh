# SPDX-License-Identifier: MIT
# python: the orvikcrypto package from python/, installed with the command
# docs/python.md gives into a fresh virtual environment of Debian's python3,
# then its tests and a check of its type stubs against the built module.  An
# sdist is then built and installed into a second environment, away from the
# clone, and tested the same way: it must carry the cipher/ headers and the
# version itself.  Last, the benchmark runs once, briefly, so that its check
# that every peer computes the same keystream cannot rot; no time is checked.
config_packages() {
    echo build-essential binutils python3 python3-dev python3-venv python3-setuptools python3-wheel \
        python3-pytest python3-hypothesis mypy python3-pycryptodome python3-cryptography
}

# python_test_environment VENV: the tests and the stub check against the
# package installed in VENV.  Run from the build directory, so that nothing
# (hypothesis's example database, byte code) lands in the source tree, and
# so that python/ itself is not on the import path.
python_test_environment() {
    local venv=$1
    local module
    module=$("$venv/bin/python" -c 'import orvikcrypto._orvikcrypto as m; print(m.__file__)')
    # Only the init function is visible; the cipher's inline code stays inside.
    local exported
    exported=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TtWwDdBbRrVviu]$/ { print $3 }')
    [ "$exported" = "PyInit__orvikcrypto" ] || { echo "python: the module exports: $exported" >&2; return 1; }
    (cd "$(dirname "$venv")" &&
        PYTHONDONTWRITEBYTECODE=1 "$venv/bin/python" -m pytest -q -p no:cacheprovider "$repo_root/python/tests" &&
        "$venv/bin/python" -m mypy.stubtest orvikcrypto)
}

config_run() {
    local python=/usr/bin/python3 work=$build_root/python
    rm -rf "$work" "$repo_root/python/build"
    mkdir -p "$work"

    log "pip install --no-index --no-build-isolation python/, into a fresh environment"
    "$python" -m venv --system-site-packages "$work/venv"
    (cd "$repo_root" && CFLAGS=-Werror "$work/venv/bin/pip" install -q --no-index --no-build-isolation python/)
    python_test_environment "$work/venv"

    log "an sdist, installed away from the clone"
    (cd "$repo_root/python" && "$work/venv/bin/python" setup.py -q sdist -d "$work/dist" >/dev/null)
    local sdist
    sdist=$(echo "$work"/dist/orvikcrypto-*.tar.gz)
    [ -f "$sdist" ] || { echo "python: no sdist in $work/dist" >&2; return 1; }
    "$python" -m venv --system-site-packages "$work/venv-sdist"
    (cd "$work" && "$work/venv-sdist/bin/pip" install -q --no-index --no-build-isolation "$sdist")
    python_test_environment "$work/venv-sdist"

    log "the benchmark, once, briefly"
    "$work/venv/bin/python" "$repo_root/bench/python_bench.py" --rounds 1 --min-time 0.001 >/dev/null
}
