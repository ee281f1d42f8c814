# SPDX-License-Identifier: MIT
# The Debian packages as a user gets them: the release configuration's
# build of this commit if it ran first, else built from the working tree;
# lintian, installed on this machine with apt-get install ./....deb, used
# from their installed files alone (the consumer through the CMake package
# and pkg-config, the tool, CREATE EXTENSION in a throwaway PostgreSQL
# cluster, .load in sqlite3), every ELF file in them checked for its
# hardening, then purged, leaving nothing behind.  Sourced by the install
# configuration after common.sh and debian.sh.

debian_install_packages=("${debian_packages[@]}" postgresql-15 sqlite3 python3-dev python3-setuptools)

debian_sudo=
[ "$(id -u)" -eq 0 ] || debian_sudo=sudo

debian_purge() {
    local installed=() package
    for package in "${debian_binary_packages[@]}"; do
        dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^[ihrp]' && installed+=("$package")
    done
    ((${#installed[@]})) || return 0
    log "apt-get purge ${installed[*]}"
    $debian_sudo env DEBIAN_FRONTEND=noninteractive apt-get "${apt_lock_wait[@]}" purge -y -q "${installed[@]}" >/dev/null
}

# debian_expect_equal WHAT EXPECTED GOT
debian_expect_equal() {
    [ "$2" = "$3" ] || { echo "install (Debian): $1: expected '$2', got '$3'" >&2; return 1; }
}

debian_install_check() {
    local scratch=$1/debian
    local version multiarch
    version=$(project_version)
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    local source=$scratch/orvikcrypto-$version out=$scratch/packages
    # The release configuration, run before, built them from this commit's
    # tarball; a tree with changes, or run alone, builds its own.
    local shared=0
    debian_release_debs "$out" || shared=$?
    if ((shared == 2)); then return 1; fi
    if ((shared != 0)); then
        debian_source_copy "$source"
        debian_build "$source" "$out"
    fi
    debian_lintian "$out"/*.deb

    # A package left from an earlier run that failed half-way goes first.
    debian_purge
    trap 'debian_purge; rm -rf "'"$1"'"' EXIT
    log "apt-get install ./*.deb"
    (cd "$out" && $debian_sudo env DEBIAN_FRONTEND=noninteractive apt-get "${apt_lock_wait[@]}" install -y -q \
        --no-install-recommends $(printf './%s ' *.deb) >/dev/null)

    local package files=$scratch/files
    for package in "${debian_binary_packages[@]}"; do
        debian_expect_equal "$package's version" "$(debian_version)" "$(dpkg-query -W -f='${Version}' "$package")"
        dpkg -L "$package" >>"$files"
        local doc
        for doc in copyright changelog.Debian.gz changelog.gz; do
            [ -f "/usr/share/doc/$package/$doc" ] || { echo "install (Debian): $package has no $doc" >&2; return 1; }
        done
    done
    local lib=/usr/lib/$multiarch file
    for file in /usr/include/orvikcrypto.h /usr/include/orvikcrypto/stream.hpp "$lib/liborvikcrypto.so.1" \
        "$lib/liborvikcrypto.so" "$lib/liborvikcrypto.a" "$lib/cmake/orvikcrypto/orvikcryptoConfig.cmake" \
        "$lib/pkgconfig/orvikcrypto.pc" /usr/bin/orvikcrypto /usr/share/man/man1/orvikcrypto.1.gz \
        /usr/share/bash-completion/completions/orvikcrypto /usr/share/zsh/vendor-completions/_orvikcrypto \
        /usr/lib/postgresql/15/lib/orvikcrypto.so /usr/share/postgresql/15/extension/orvikcrypto.control \
        "$lib/sqlite3/orvikcrypto_sqlite.so"; do
        grep -qx "$file" "$files" || { echo "install (Debian): no package installs $file" >&2; return 1; }
    done
    NM=nm sh "$repo_root/tests/check_exports.sh" "$lib/liborvikcrypto.so.1"

    log "every ELF file the packages installed, for its hardening"
    local elves=()
    while read -r file; do
        [ -f "$file" ] && [ ! -L "$file" ] || continue
        case $(head -c 8 "$file" | od -An -c | tr -d ' ') in
        177ELF* | '!<arch>\n') elves+=("$file") ;;
        esac
    done <"$files"
    debian_expect_equal "ELF files in the packages" 5 "${#elves[@]}"
    sh "$repo_root/tests/check_hardening.sh" "${elves[@]}"
    debian_hardening_check_fails_unhardened "$scratch"
    debian_python_module_hardening "$scratch"

    # The transform's expected output comes from the Python model.
    local key=packaged plain="the packaged files, end to end" expected
    expected=$(cd "$repo_root/python/tests" && /usr/bin/python3 -c \
        'import sys, reference; print(reference.transform(sys.argv[1].encode(), sys.argv[2].encode()).hex())' \
        "$plain" "$key")

    log "the consumer, built against the packages' CMake package and pkg-config file"
    local consumer=$repo_root/tests/install_consumer
    cmake -S "$consumer" -B "$scratch/consumer" -G Ninja -DORVIKCRYPTO_WANTED_VERSION="$version" >/dev/null
    cmake --build "$scratch/consumer" >/dev/null
    debian_expect_equal "the CMake package's version" "$version" "$(cat "$scratch/consumer/found_version")"
    "$scratch/consumer/consumer_shared"
    "$scratch/consumer/consumer_static"
    debian_expect_equal "pkg-config's version" "$version" "$(pkg-config --modversion orvikcrypto)"
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Werror -o "$scratch/pc_shared" "$consumer/consumer.c" $(pkg-config --cflags --libs orvikcrypto) -lstdc++
    "$scratch/pc_shared"

    log "the packaged tool"
    debian_expect_equal "orvikcrypto --version" "orvikcrypto $version" "$(orvikcrypto --version)"
    zcat /usr/share/man/man1/orvikcrypto.1.gz | grep -q "^\.TH ORVIKCRYPTO 1 .*\"orvikcrypto $version\"" ||
        { echo "install (Debian): the man page names another version" >&2; return 1; }
    printf '%s' "$key" >"$scratch/key"
    debian_expect_equal "the tool's bytes" "$expected" \
        "$(printf '%s' "$plain" | orvikcrypto encrypt --key-file "$scratch/key" --out-format hex | tr -d "\n" | tr A-F a-f)"

    log "the packaged SQLite extension"
    debian_expect_equal "SQLite's orvik_crypto_bytes" "$expected" "$(sqlite3 :memory: \
        ".load $lib/sqlite3/orvikcrypto_sqlite" \
        "SELECT lower(hex(orvik_crypto_bytes(CAST('$plain' AS BLOB), CAST('$key' AS BLOB))));")"

    log "CREATE EXTENSION orvikcrypto from the package, in a throwaway cluster"
    (
        export PATH=/usr/lib/postgresql/15/bin:$PATH
        source "$repo_root/sql/tests/postgres/cluster.sh"
        trap pg_cluster_stop EXIT
        pg_cluster_start
        psql -X -q -v ON_ERROR_STOP=1 -c 'CREATE EXTENSION orvikcrypto'
        debian_expect_equal "PostgreSQL's orvik_crypto_bytes" "$expected" "$(psql -X -q -A -t -v ON_ERROR_STOP=1 -c \
            "SELECT encode(orvik_crypto_bytes(convert_to('$plain', 'UTF8'), convert_to('$key', 'UTF8')), 'hex')")"
        debian_expect_equal "the extension's version" "$(sed -n "s/^default_version = '\(.*\)'$/\1/p" \
            /usr/share/postgresql/15/extension/orvikcrypto.control)" \
            "$(psql -X -q -A -t -c "SELECT extversion FROM pg_extension WHERE extname = 'orvikcrypto'")"
    )

    # A file that is there after the purge but newer than its start was
    # written by another install since (a machine that others share runs
    # their cmake --install into the same server folders): not ours.
    touch "$scratch/purge-started"
    debian_purge
    log "after apt-get purge: nothing of ours left"
    local left
    left=$(grep orvikcrypto "$files" | while read -r file; do
        [ ! -e "$file" ] || [ "$file" -nt "$scratch/purge-started" ] || echo "$file"
    done)
    [ -z "$left" ] || { echo "install (Debian): left behind after purge:"$'\n'"$left" >&2; return 1; }
    for package in "${debian_binary_packages[@]}"; do
        if dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^[a-z][ic]'; then
            echo "install (Debian): dpkg still knows $package after purge" >&2
            return 1
        fi
    done
    echo "install: the Debian packages install, work from their files, pass lintian and the hardening check, and purge cleanly"
}

# The check itself must say no: the same small program built without the
# flags fails it, and built with them passes.
debian_hardening_check_fails_unhardened() {
    local scratch=$1 probe=$repo_root/tests/fixtures/hardening_probe.c
    cc -O2 -fno-stack-protector -U_FORTIFY_SOURCE -no-pie -Wl,-z,norelro -Wl,-z,lazy -o "$scratch/unhardened" "$probe"
    cc -O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fPIE -pie -Wl,-z,relro -Wl,-z,now -o "$scratch/hardened" "$probe"
    sh "$repo_root/tests/check_hardening.sh" "$scratch/hardened" >/dev/null
    local report
    if report=$(sh "$repo_root/tests/check_hardening.sh" "$scratch/unhardened" 2>&1); then
        echo "install (Debian): the hardening check passes a program built without the flags" >&2
        return 1
    fi
    local property
    for property in "no stack protector" "not fortified" "no RELRO" "lazy binding" "not PIE"; do
        printf '%s\n' "$report" | grep -q "$property" ||
            { echo "install (Debian): the hardening check missed: $property"$'\n'"$report" >&2; return 1; }
    done
}

# The Python module, built by setup.py with Debian's python3 and
# dpkg-buildflags' flags, as the release's wheel is.
debian_python_module_hardening() {
    local scratch=$1
    (cd "$repo_root/python" && with_debian_build_flags /usr/bin/python3 setup.py -q build_ext \
        --build-lib "$scratch/python-lib" --build-temp "$scratch/python-temp" >/dev/null)
    local module
    module=$(find "$scratch/python-lib" -name '_orvikcrypto*.so')
    [ -n "$module" ] || { echo "install (Debian): setup.py built no module" >&2; return 1; }
    sh "$repo_root/tests/check_hardening.sh" "$module"
}
