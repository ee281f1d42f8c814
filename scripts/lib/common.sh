# SPDX-License-Identifier: MIT
# Helpers shared by scripts/run, scripts/test and the test configurations.
# Sourced, not run.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_root=${ORVIKCRYPTO_BUILD_ROOT:-$repo_root/build}
jobs=${ORVIKCRYPTO_JOBS:-$(nproc 2>/dev/null || echo 2)}

log() { printf '==> %s\n' "$*" >&2; }

# Installs the named Debian packages that are not installed yet.  Names with
# an :i386 suffix bring in the i386 architecture first.
# On a fresh machine another install (unattended upgrades, a second
# configuration) may hold the package manager's lock: wait for it rather
# than fail.
apt_lock_wait=(-o DPkg::Lock::Timeout=600)
apt_updated=0
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    ((${#missing[@]})) || return 0
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
        ! dpkg --print-foreign-architectures | grep -qx i386; then
        log "adding the i386 architecture"
        # apt-get's lock timeout does not reach dpkg run on its own: wait
        # for the lock the same way.
        local waited=0
        until $sudo dpkg --add-architecture i386; do
            ((waited < 600)) || return 1
            log "dpkg is busy; trying again in 10 s"
            sleep 10
            ((waited += 10))
        done
        apt_updated=0
    fi
    if [ "$apt_updated" -eq 0 ]; then
        log "apt-get update"
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get "${apt_lock_wait[@]}" update -q >/dev/null
        apt_updated=1
    fi
    log "installing ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get "${apt_lock_wait[@]}" install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# What every native build needs (groff-base and acl: the tool's tests render
# its man page and set access control lists on its output files).
base_packages=(build-essential cmake ninja-build pkg-config libgtest-dev libssl-dev libcli11-dev python3 groff-base acl)

# What the benchmark adds: Google Benchmark, the peer libraries, gnuplot.
bench_packages=(libbenchmark-dev libcrypto++-dev libbotan-2-dev libtomcrypt-dev gnuplot-nox)

# The same for scripts/bench --arch i386: the cross compiler and the i386
# peers (never libbotan-2-dev:i386, which would remove the amd64 one).
bench_i386_packages=(g++-i686-linux-gnu libbenchmark-dev:i386 libcrypto++-dev:i386 libssl-dev:i386
    libtomcrypt-dev:i386 gnuplot-nox)

# The tests and the tool, asked for by name: where GoogleTest or CLI11 is
# missing the configure fails, rather than leave them out (CMakeLists.txt's
# AUTO).  A configuration's own arguments come after and may turn one off.
wanted_parts=(-DORVIKCRYPTO_BUILD_TESTS=ON -DORVIKCRYPTO_BUILD_TOOL=ON)

# configure_and_build NAME [--target=TARGET]... [cmake arguments...]: an
# out-of-tree build in build/NAME, reused between runs; of the TARGETs only
# (and what they need), if any are named.
configure_and_build() {
    local name=$1 targets=()
    shift
    while [[ "${1:-}" == --target=* ]]; do
        targets+=("${1#--target=}")
        shift
    done
    cmake -S "$repo_root" -B "$build_root/$name" -G Ninja "${wanted_parts[@]}" "$@" >/dev/null
    cmake --build "$build_root/$name" -j "$jobs" ${targets[@]:+--target "${targets[@]}"}
}

run_ctest() {
    local name=$1
    shift
    ctest --test-dir "$build_root/$name" --output-on-failure --no-tests=error -j "$jobs" "$@"
}

# asan_ubsan_build NAME CC CXX [TARGET...]: a RelWithDebInfo build in
# build/NAME under AddressSanitizer and UndefinedBehaviorSanitizer, frame
# pointers kept, the first report of either fatal, warnings as errors; of
# the TARGETs only, if any are named.
asan_ubsan_build() {
    local name=$1 cc=$2 cxx=$3
    shift 3
    local flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    cmake -S "$repo_root" -B "$build_root/$name" -G Ninja "${wanted_parts[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON >/dev/null
    cmake --build "$build_root/$name" -j "$jobs" ${1:+--target "$@"}
}
