# SPDX-License-Identifier: MIT
# The Debian packages: packaging/debian/ laid into a copy of the source tree
# as its debian/ folder, a changelog entry for the version of project(),
# and dpkg-buildpackage -b.  Sourced after common.sh by scripts/release and
# the install configuration.

# What building and checking the packages needs on Debian 12, beyond
# base_packages.
debian_packages=(debhelper dpkg-dev fakeroot lintian libcli11-dev libsqlite3-dev postgresql-server-dev-15)

# The binary packages, in the order they are listed in packaging/debian/control.
debian_binary_packages=(liborvikcrypto1 liborvikcrypto-dev orvikcrypto postgresql-15-orvikcrypto
    libsqlite3-mod-orvikcrypto)

# project_version: the VERSION of project() in CMakeLists.txt.
project_version() {
    sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' "$repo_root/CMakeLists.txt" | head -n1
}

# debian_version: what the packages are versioned (upstream version, first
# Debian revision).
debian_version() { echo "$(project_version)-1"; }

# with_debian_build_flags COMMAND...: runs COMMAND with CPPFLAGS, CFLAGS,
# CXXFLAGS and LDFLAGS as dpkg-buildflags gives them for hardening=+all, as
# debhelper does for the packages.  For setup.py, which takes them from the
# environment: Debian's python3 adds the stack protector by itself, but
# not _FORTIFY_SOURCE.
with_debian_build_flags() {
    local flag assignments=()
    for flag in CPPFLAGS CFLAGS CXXFLAGS LDFLAGS; do
        assignments+=("$flag=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$flag")")
    done
    env "${assignments[@]}" "$@"
}

# debian_source_copy DEST: the files git tracks (and new ones it does not
# ignore), as they are in the working tree, copied to DEST.
debian_source_copy() {
    local dest=$1
    mkdir -p "$dest"
    (cd "$repo_root" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
        tar --null -T - -cf -) | tar -xf - -C "$dest"
}

# debian_build SOURCE OUT [source]: builds every binary package from the
# source tree SOURCE (an unpacked release tarball or a debian_source_copy),
# with its own packaging/debian/, into OUT.  With "source", SOURCE is the
# unpacked release tarball and orvikcrypto_VERSION.orig.tar.gz lies next to
# it: the source package (.dsc, .debian.tar.xz) is built too, into OUT.
# The changelog entry's date is the last commit's, so that two builds of
# one commit give the same changelog.
debian_build() {
    local source=$1 out=$2 what=-b
    local version maintainer when
    version=$(debian_version)
    maintainer=$(sed -n 's/^Maintainer: //p' "$source/packaging/debian/control")
    when=$(date -u -R -d "@${SOURCE_DATE_EPOCH:-$(git -C "$repo_root" log -1 --format=%ct)}")
    [ "${3:-}" != source ] || what=
    rm -rf "$source/debian"
    cp -r "$source/packaging/debian" "$source/debian"
    cat >"$source/debian/changelog" <<EOF
orvikcrypto ($version) bookworm; urgency=medium

  * Release $(project_version).  The changes are in CHANGELOG.md, installed
    as /usr/share/doc/PACKAGE/changelog.gz.

 -- $maintainer  $when
EOF
    log "dpkg-buildpackage: ${debian_binary_packages[*]} $version"
    local logfile
    logfile=$(dirname "$source")/dpkg-buildpackage.log
    if ! (cd "$source" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage $what -us -uc >"$logfile" 2>&1); then
        tail -n 60 "$logfile" >&2
        echo "dpkg-buildpackage failed; the whole log is $logfile" >&2
        return 1
    fi
    mkdir -p "$out"
    local package arch
    arch=$(dpkg-architecture -qDEB_HOST_ARCH)
    for package in "${debian_binary_packages[@]}"; do
        mv "$(dirname "$source")/${package}_${version}_$arch.deb" "$out/"
    done
    if [ -z "$what" ]; then
        mv "$(dirname "$source")/orvikcrypto_$version.dsc" "$(dirname "$source")/orvikcrypto_$version.debian.tar.xz" "$out/"
    fi
}

# debian_release_out: the folder the release configuration makes its first
# release into; debian_release_stamp: the file beside it naming the commit
# and the scripts/test run in which every check of that release passed.
# The install configuration of the same run takes its .debs instead of
# building its own.
debian_release_out() { echo "$build_root/release/orvikcrypto-$(project_version)"; }
debian_release_stamp() { echo "$(debian_release_out).commit"; }

# debian_release_debs OUT: the release configuration's .debs copied to OUT,
# if they are this tree's: no uncommitted change, the stamp naming HEAD and
# this scripts/test run, and each copy the one its SHA256SUMS lists.
# Returns 1 (saying why) when there are none to take, 2 when they are not
# the release's.
debian_release_debs() {
    local out=$1 release stamp head package arch debs listed
    release=$(debian_release_out)
    stamp=$(debian_release_stamp)
    head=$(git -C "$repo_root" rev-parse HEAD)
    arch=$(dpkg-architecture -qDEB_HOST_ARCH)
    if [ -n "$(git -C "$repo_root" status --porcelain)" ]; then
        log "the tree has uncommitted changes: the packages are built from it"
        return 1
    fi
    if [ -z "${ORVIKCRYPTO_TEST_RUN:-}" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$head $ORVIKCRYPTO_TEST_RUN" ]; then
        log "the release configuration checked no release of $head in this run: the packages are built from the tree"
        return 1
    fi
    debs=()
    for package in "${debian_binary_packages[@]}"; do
        debs+=("${package}_$(debian_version)_$arch.deb")
    done
    mkdir -p "$out"
    listed=$(cd "$release" && awk 'NR == FNR { wanted[$0]; next } $2 in wanted' <(printf '%s\n' "${debs[@]}") SHA256SUMS) &&
        [ "$(printf '%s\n' "$listed" | grep -c .)" -eq "${#debs[@]}" ] &&
        (cd "$release" && cp "${debs[@]}" "$out/") &&
        (cd "$out" && printf '%s\n' "$listed" | sha256sum --quiet --strict -c -) || {
        echo "install (Debian): the release's .debs in $release are not the ones its SHA256SUMS lists" >&2
        return 2
    }
    log "the packages of the release configuration's build of $head"
}

# debian_lintian DEB...: lintian over the packages.  Any error fails; so
# does a warning that docs/packaging.md does not explain.
debian_lintian() {
    local report status=0
    # As root (CI) lintian says that it is: not a finding.
    report=$(lintian --fail-on error --tag-display-limit 0 --display-info "$@" 2>&1) || status=$?
    report=$(printf '%s\n' "$report" | grep -v '^running with root privileges is not recommended!$' || true)
    [ -z "$report" ] || printf '%s\n' "$report"
    if ((status != 0)); then
        echo "lintian: errors in the packages (or lintian failed, status $status)" >&2
        return 1
    fi
    local tag unexplained=()
    while read -r tag; do
        grep -q "\`$tag\`" "$repo_root/docs/packaging.md" || unexplained+=("$tag")
    done < <(printf '%s\n' "$report" | sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' | sort -u)
    if ((${#unexplained[@]})); then
        echo "lintian: warnings that docs/packaging.md does not explain: ${unexplained[*]}" >&2
        return 1
    fi
    log "lintian: no errors; every warning is explained in docs/packaging.md"
}
