# SPDX-License-Identifier: MIT
# release: scripts/release on two fresh clones of the last commit at paths
# of different lengths, with different umask, time zone and locale; each
# makes and reads back every artifact (docs/packaging.md), and the two
# output folders must hold the same files, byte for byte.  Then lintian on
# the source package, the CHANGELOG rule, the output folder that holds a
# stranger's file, and a changed tree, each of which the release must refuse.
# Last, a stamp beside the first build (debian_release_stamp): the install
# configuration of this scripts/test run, which runs after, takes its .debs.
source "$repo_root/scripts/lib/debian.sh"
source "$repo_root/scripts/lib/release.sh"
source "$repo_root/scripts/lib/node.sh"
config_packages() {
    echo "${base_packages[@]}" "${debian_packages[@]}" llvm \
        g++-mingw-w64-i686-posix binutils-mingw-w64-i686 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
        python3-dev python3-setuptools python3-wheel python3-build git "${node_packages[@]}"
}

# release_clone DIR: a fresh clone of this tree's last commit in DIR.
release_clone() {
    rm -rf "$1"
    git clone -q "$repo_root" "$1"
    [ "$(git -C "$1" rev-parse HEAD)" = "$(git -C "$repo_root" rev-parse HEAD)" ] ||
        { echo "release: the clone is not at this tree's last commit" >&2; return 1; }
}

# release_refuses WHY PATTERN COMMAND...: COMMAND fails, saying PATTERN.
release_refuses() {
    local why=$1 pattern=$2 said
    shift 2
    if said=$("$@" 2>&1); then
        echo "release: scripts/release ran $why" >&2
        return 1
    fi
    printf '%s\n' "$said" | grep -q -- "$pattern" ||
        { echo "release: the refusal ($why) does not say '$pattern':"$'\n'"$said" >&2; return 1; }
    log "release: refused $why"
}

config_run() {
    local version first=$build_root/release-clone second=$build_root/release-clone-at-a-longer-path/orvikcrypto
    version=$(project_version)
    local out again
    out=$(debian_release_out)
    again=$build_root/release/again
    # The install configuration takes this release's .debs once every check
    # here has passed (the stamp, last).
    rm -f "$(debian_release_stamp)"
    release_clone "$first"
    release_clone "$second"
    local commit
    commit=$(git -C "$first" rev-parse HEAD)
    (umask 022 && TZ=UTC LANG=C.UTF-8 ORVIKCRYPTO_RELEASE_OUT=$out "$first/scripts/release")
    (umask 077 && TZ=Pacific/Kiritimati LANG=POSIX LC_ALL=POSIX ORVIKCRYPTO_RELEASE_OUT=$again "$second/scripts/release")

    release_check_listing "$out"
    (cd "$out" && sha256sum --quiet -c SHA256SUMS)
    log "release: two builds at different paths, umasks, time zones and locales"
    local file differ=()
    [ "$(ls -A "$out")" = "$(ls -A "$again")" ] ||
        { echo "release: the two builds made different files:"$'\n'"$(ls -A "$out")"$'\n'"$(ls -A "$again")" >&2; return 1; }
    for file in "$out"/*; do
        cmp -s "$file" "$again/$(basename "$file")" || differ+=("$(basename "$file")")
    done
    ((${#differ[@]} == 0)) || { echo "release: these artifacts differ between the two builds: ${differ[*]}" >&2; return 1; }
    log "release: all $(ls "$out" | wc -l) files are the same, byte for byte"

    log "release: lintian on the source package"
    debian_lintian "$out/orvikcrypto_$(debian_version).dsc"

    rm -rf "$again"

    log "release: the CHANGELOG must have the version's section, and nothing under Unreleased"
    printf '\n- An entry not yet released.\n' | sed -i '/^## \[Unreleased\]$/r /dev/stdin' "$first/CHANGELOG.md"
    git -C "$first" commit -qam "An entry under Unreleased"
    release_refuses "with an entry under Unreleased" "entries under \[Unreleased\]" "$first/scripts/release"
    git -C "$first" reset -q --hard HEAD~1
    sed -i "s/^## \[$version\] - /## [$version-not] - /" "$first/CHANGELOG.md"
    git -C "$first" commit -qam "No section for the version"
    release_refuses "without a CHANGELOG section for $version" "no section '## \[$version\]" "$first/scripts/release"
    git -C "$first" reset -q --hard HEAD~1

    mkdir -p "$again" && touch "$again/notes.txt"
    release_refuses "over a folder that holds a stranger's file" "no release of this script's" \
        env ORVIKCRYPTO_RELEASE_OUT="$again" "$first/scripts/release"
    [ -f "$again/notes.txt" ] || { echo "release: the stranger's file is gone" >&2; return 1; }
    rm -rf "$again"

    echo >>"$first/README.md"
    release_refuses "on a tree with a change" "would be v$version" "$first/scripts/release"
    echo "$commit ${ORVIKCRYPTO_TEST_RUN:-}" >"$(debian_release_stamp)"
    rm -rf "$first" "$(dirname "$second")"
}
