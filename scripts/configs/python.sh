# SPDX-License-Identifier: MIT
# python: the orvikcrypto package from python/, as the people who meet it do.
# - Installed with the command docs/python.md gives into a fresh virtual
#   environment of Debian's python3: its tests, a check of its type stubs
#   against the built module, and of what the module exports.
# - A version bump in CMakeLists.txt, built again over the first build's
#   objects in a copy of the sources: __version__ and the metadata follow.
# - An sdist and a wheel built from it by python3-build, as a distribution
#   builds them.  On every CPython this machine has that requires-python
#   admits (Debian's, others on PATH and in ~/.pyenv/versions), and at
#   least one of requires-python's lowest version, the unpacked sdist's own
#   tests run against that one stable-ABI wheel, and against the build for
#   that Python alone (ORVIKCRYPTO_STABLE_ABI=0, as on a free-threaded
#   Python, which takes only that one) from the unpacked sdist.
# Last, both benchmarks run once, briefly, so that their checks that every
# subject computes the same cannot rot; no time is checked.
config_packages() {
    echo build-essential binutils python3 python3-dev python3-venv python3-setuptools python3-wheel \
        python3-build python3-pytest python3-hypothesis mypy python3-numpy python3-pycryptodome \
        python3-cryptography
}

# The tools for an interpreter that is not Debian's: Debian's own pytest,
# hypothesis, setuptools and wheel, which are pure Python, through a .pth
# file.  Only these packages are linked, with the metadata that registers
# their plugins and commands: the rest of Debian's dist-packages holds
# modules compiled for its python3 alone.  (Debian's setuptools installs
# only into Debian's layout, so with it those interpreters build but do not
# install: see python_own_abi_build.)
python_test_tools() {
    local tools=$1 package found
    local dist=/usr/lib/python3/dist-packages
    mkdir -p "$tools"
    for package in _pytest pytest py.py pluggy iniconfig packaging attr attrs hypothesis _hypothesis_pytestplugin.py \
        _hypothesis_ftz_detector.py sortedcontainers setuptools pkg_resources _distutils_hack wheel; do
        for found in "$dist/$package" "$dist/${package%.py}"-*-info; do
            [ -e "$found" ] && ln -sfn "$found" "$tools/$(basename "$found")"
        done
    done
}

# python_interpreters FLOOR: one line "VERSION FREE_THREADED PATH" for each
# CPython found, Debian's first, one per installation; those older than
# FLOOR (a major.minor) are reported on stderr and left out.
python_interpreters() {
    local floor=$1 candidate seen=" "
    local candidates=(/usr/bin/python3)
    mapfile -t -O 1 candidates < <(compgen -c python3. | grep -E '^python3\.[0-9]+t?$' | sort -u)
    candidates+=("$HOME"/.pyenv/versions/*/bin/python3)
    for candidate in "${candidates[@]}"; do
        local facts
        # A pyenv shim for a version not selected fails; so does a broken one.
        facts=$("$candidate" -c 'import sys, sysconfig; print(sys.implementation.name, "%d.%d" % sys.version_info[:2],
            sys.version.split()[0], int(bool(sysconfig.get_config_var("Py_GIL_DISABLED"))), sys.base_prefix,
            sys.executable)' 2>/dev/null) || continue
        local implementation minor full free_threaded prefix executable
        read -r implementation minor full free_threaded prefix executable <<<"$facts"
        [ "$implementation" = cpython ] || continue
        case "$seen" in *" $prefix "*) continue ;; esac
        seen+="$prefix "
        if [ "$(printf '%s\n%s\n' "$floor" "$minor" | sort -V | head -1)" != "$floor" ]; then
            echo "python: $full ($executable) is older than requires-python's $floor: not tested" >&2
            continue
        fi
        echo "$full $free_threaded $executable"
    done
}

# python_test_environment VENV TESTS [stubs]: the tests in TESTS against
# the package installed in VENV, and with "stubs" the module's exports and
# mypy.stubtest (Debian's python3 only: its mypy is built for it).  Run
# from the work folder, so that nothing (hypothesis's example database,
# byte code) lands in the sources, and so that python/ itself is not on the
# import path.  pytest 7.2 warns about its own use of ast on 3.12 and on.
python_test_environment() {
    local venv=$1 tests=$2 stubs=${3:-}
    (cd "$(dirname "$venv")" &&
        PYTHONDONTWRITEBYTECODE=1 "$venv/bin/python" -m pytest -q -p no:cacheprovider \
            -W 'ignore::DeprecationWarning:_pytest.assertion.rewrite' "$tests")
    [ "$stubs" = stubs ] || return 0
    local module
    module=$("$venv/bin/python" -c 'import orvikcrypto._orvikcrypto as m; print(m.__file__)')
    # Only the init function is visible; the cipher's inline code stays inside.
    local exported
    exported=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TtWwDdBbRrVviu]$/ { print $3 }')
    [ "$exported" = "PyInit__orvikcrypto" ] || { echo "python: the module exports: $exported" >&2; return 1; }
    (cd "$(dirname "$venv")" && "$venv/bin/python" -m mypy.stubtest orvikcrypto)
}

# python_version_bump WORK: builds a copy of the sources, bumps project()'s
# VERSION, builds again over the objects the first build left (its module
# dated later than the bump), and checks that the module and the metadata
# both say the new version.
python_version_bump() {
    local work=$1 python=/usr/bin/python3
    local copy=$work/bump venv=$work/venv-bump
    mkdir -p "$copy"
    mkdir -p "$copy/lib"
    cp -r "$repo_root/CMakeLists.txt" "$repo_root/LICENSE" "$copy/"
    cp -r "$repo_root/lib/cipher" "$copy/lib/"
    cp -r "$repo_root/python" "$copy/python"
    rm -rf "$copy/python/build"
    "$python" -m venv --system-site-packages "$venv"
    local report='import importlib.metadata, orvikcrypto
print(orvikcrypto.__version__, importlib.metadata.version("orvikcrypto"))'
    local before after bumped
    (cd "$copy" && "$venv/bin/pip" install -q --no-index --no-build-isolation python/)
    before=$(cd "$work" && "$venv/bin/python" -c "$report")
    local modules=("$copy"/python/build/lib*/orvikcrypto/_orvikcrypto*.so)
    [ -f "${modules[0]}" ] || { echo "python: pip left no built module in the tree to reuse" >&2; return 1; }
    # The earlier module dated ahead of anything the second build writes:
    # setuptools compares file times in whole seconds, so a bump that lands
    # in the second the module was linked looks no newer than it, and this
    # makes that case the one tested, every run, instead of one run in five.
    touch -d '+1 hour' "${modules[@]}"
    read -r bumped _ <<<"$before"
    bumped=${bumped%.*}.$((${bumped##*.} + 1))
    sed -i -E "0,/^( *VERSION )[0-9.]+/s//\1$bumped/" "$copy/CMakeLists.txt"
    grep -q "VERSION $bumped\$" "$copy/CMakeLists.txt" || { echo "python: could not bump the version" >&2; return 1; }
    (cd "$copy" && "$venv/bin/pip" install -q --no-index --no-build-isolation python/)
    after=$(cd "$work" && "$venv/bin/python" -c "$report")
    [ "$after" = "$bumped $bumped" ] ||
        { echo "python: after a bump to $bumped the package says: $after (before: $before)" >&2; return 1; }
    log "python: a bump from ${before%% *} to $bumped reaches __version__ and the metadata"
}

# python_own_abi_build VENV SDIST WORK: the build for VENV's Python alone,
# from a copy of the unpacked SDIST, then its tests.  Debian's python3
# installs it; any other builds it into WORK/lib and tests it from there,
# ahead of the installed wheel on the path.
python_own_abi_build() {
    local venv=$1 unpacked=$2 own=$3 python=/usr/bin/python3
    local module_check='import orvikcrypto._orvikcrypto as m, sys
sys.exit(None if ".cpython-" in m.__file__ else "python: not a build for one Python: " + m.__file__)'
    cp -r "$unpacked" "$own/source"
    if [ "$(readlink -f "$venv/bin/python")" = "$(readlink -f "$python")" ]; then
        (cd "$own/source" && ORVIKCRYPTO_STABLE_ABI=0 CFLAGS=-Werror \
            "$venv/bin/pip" install -q --no-index --no-build-isolation --force-reinstall .)
        (cd "$own" && "$venv/bin/python" -c "$module_check")
        python_test_environment "$venv" "$unpacked/tests" stubs
    else
        (cd "$own/source" && ORVIKCRYPTO_STABLE_ABI=0 CFLAGS=-Werror "$venv/bin/python" setup.py -q build \
            --build-lib "$own/lib" --build-temp "$own/temp" >/dev/null)
        (cd "$own" && PYTHONPATH=$own/lib "$venv/bin/python" -c "$module_check")
        PYTHONPATH=$own/lib python_test_environment "$venv" "$unpacked/tests"
    fi
}

config_run() {
    local python=/usr/bin/python3 work=$build_root/python
    rm -rf "$work" "$repo_root/python/build"
    mkdir -p "$work"

    log "pip install --no-index --no-build-isolation python/, into a fresh environment"
    "$python" -m venv --system-site-packages "$work/venv"
    (cd "$repo_root" && CFLAGS=-Werror "$work/venv/bin/pip" install -q --no-index --no-build-isolation python/)
    python_test_environment "$work/venv" "$repo_root/python/tests" stubs

    log "a version bump, built over an earlier build"
    python_version_bump "$work"

    log "an sdist, and a wheel built from it (python3 -m build)"
    (cd "$repo_root" && CFLAGS=-Werror "$python" -m build --no-isolation --outdir "$work/dist" python/ >/dev/null)
    local sdist wheel
    sdist=$(echo "$work"/dist/orvikcrypto-*.tar.gz)
    wheel=$(echo "$work"/dist/orvikcrypto-*-cp311-abi3-*.whl)
    [ -f "$sdist" ] && [ -f "$wheel" ] || { echo "python: want an sdist and an abi3 wheel in: $(ls "$work/dist")" >&2; return 1; }
    mkdir -p "$work/sdist"
    tar -xzf "$sdist" -C "$work/sdist"
    local unpacked=("$work"/sdist/orvikcrypto-*)
    local member
    for member in LICENSE CMakeLists.txt lib/cipher/key_stream.h lib/cipher/x86_64/transform.h tests/conftest.py tests/data/rfc6229_vectors.inc; do
        [ -f "$unpacked/$member" ] && [ ! -L "$unpacked/$member" ] ||
            { echo "python: the sdist lacks $member" >&2; return 1; }
    done
    cmp -s "$unpacked/LICENSE" "$repo_root/LICENSE" || { echo "python: the sdist's LICENSE differs" >&2; return 1; }

    local floor
    floor=$("$python" -c 'import re, sys, tomllib
found = re.fullmatch(r">=\s*(3\.[0-9]+)", tomllib.load(open(sys.argv[1], "rb"))["project"]["requires-python"])
print(found[1] if found else sys.exit("python: requires-python is not of the form >=3.N"))' "$repo_root/python/pyproject.toml")
    python_test_tools "$work/test-tools"
    local interpreters tested=() at_floor=0 entry full free_threaded executable
    mapfile -t interpreters < <(python_interpreters "$floor")
    for entry in "${interpreters[@]}"; do
        read -r full free_threaded executable <<<"$entry"
        local venv=$work/venv-$full-${#tested[@]}
        if [ "$executable" = "$python" ]; then
            "$python" -m venv --system-site-packages "$venv"
        else
            "$executable" -m venv "$venv"
            "$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])' |
                { read -r site && echo "$work/test-tools" >"$site/debian-test-tools.pth"; }
        fi
        if ((free_threaded)); then
            log "Python $full ($executable) is free-threaded: it has no stable ABI to test"
        else
            log "the sdist's tests against the wheel, on Python $full ($executable)"
            "$venv/bin/pip" install -q --no-index --no-deps "$wheel"
            if [ "$executable" = "$python" ]; then
                python_test_environment "$venv" "$unpacked/tests" stubs
            else
                python_test_environment "$venv" "$unpacked/tests"
            fi
        fi
        log "the build for Python $full alone, from the unpacked sdist, and its tests"
        mkdir -p "$venv-own"
        python_own_abi_build "$venv" "$unpacked" "$venv-own"
        tested+=("$full")
        [ "${full%.*}" = "$floor" ] && at_floor=1
    done
    ((at_floor)) || { echo "python: requires-python says >=$floor, and no $floor was found to test" >&2; return 1; }
    log "python: passed on ${tested[*]} (requires-python >=$floor)"

    log "the benchmarks, once, briefly"
    "$work/venv/bin/python" "$repo_root/bench/python_bench.py" --rounds 1 --min-time 0.001 >/dev/null
    "$work/venv/bin/python" "$repo_root/bench/python_bench.py" --many 2000 --rounds 1 >/dev/null
    local abi
    for abi in 1 0; do
        (cd "$unpacked" && ORVIKCRYPTO_STABLE_ABI=$abi "$python" setup.py -q build_ext \
            -b "$work/abi-$abi" -t "$work/abi-$abi-temp" >/dev/null)
    done
    "$python" "$repo_root/bench/python_abi_bench.py" "$work/abi-1" "$work/abi-0" --rounds 1 --calls 10 >/dev/null
}
