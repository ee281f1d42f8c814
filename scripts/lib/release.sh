# SPDX-License-Identifier: MIT
# What a release is made of, for scripts/release and the release
# configuration.  Sourced after common.sh and debian.sh.

# release_artifacts: the name of every file a release makes, one a line,
# as shell patterns where the build machine picks part of the name (the
# wheel's tags).  A new artifact is one more line here: scripts/release
# refuses a release that makes a file this list lacks or lacks one it
# names, and the release configuration compares every file it makes.
release_artifacts() {
    local version arch package
    version=$(project_version)
    arch=$(dpkg-architecture -qDEB_HOST_ARCH)
    echo "orvikcrypto-$version-source.tar.gz"
    echo "orvikcrypto_$version.orig.tar.gz"
    echo "orvikcrypto_$(debian_version).dsc"
    echo "orvikcrypto_$(debian_version).debian.tar.xz"
    for package in "${debian_binary_packages[@]}"; do
        echo "${package}_$(debian_version)_$arch.deb"
    done
    echo "orvikcrypto-$version-windows-x86.zip"
    echo "orvikcrypto-$version-windows-x64.zip"
    echo "orvikcrypto-$version.tar.gz"
    echo "orvikcrypto-$version-*.whl"
    echo "orvikcrypto-$version.tgz"
    echo "orvikcrypto-$version.html"
    echo SHA256SUMS
}

# release_check_listing DIR: every file in DIR matches exactly one line of
# release_artifacts, and every line matches exactly one file.
release_check_listing() {
    local dir=$1 pattern file count status=0
    local -A claimed=()
    while read -r pattern; do
        count=0
        for file in "$dir"/$pattern; do
            [ -e "$file" ] || continue
            count=$((count + 1))
            [ -z "${claimed[$(basename "$file")]:-}" ] ||
                { echo "release: $(basename "$file") matches two artifact names" >&2; status=1; }
            claimed[$(basename "$file")]=1
        done
        ((count == 1)) || { echo "release: $count files for the artifact $pattern" >&2; status=1; }
    done < <(release_artifacts)
    for file in "$dir"/* "$dir"/.[!.]*; do
        [ -e "$file" ] || continue
        [ -n "${claimed[$(basename "$file")]:-}" ] ||
            { echo "release: $(basename "$file") is no artifact of scripts/lib/release.sh" >&2; status=1; }
    done
    return $status
}

# release_changelog_check VERSION: CHANGELOG.md has a dated section for
# VERSION, and its Unreleased heading (if any) holds no entries, so that
# nothing merged goes out unlisted.
release_changelog_check() {
    local version=$1 changelog=$repo_root/CHANGELOG.md
    grep -Eq "^## \[${version//./\\.}\] - [0-9]{4}-[0-9]{2}-[0-9]{2}\$" "$changelog" || {
        echo "scripts/release: CHANGELOG.md has no section '## [$version] - YYYY-MM-DD'" >&2
        return 1
    }
    local left
    left=$(awk '/^## / { inside = ($0 == "## [Unreleased]"); next } inside && NF' "$changelog")
    [ -z "$left" ] || {
        echo "scripts/release: CHANGELOG.md still holds entries under [Unreleased]; move them into [$version]:" >&2
        printf '%s\n' "$left" | head -n 5 >&2
        return 1
    }
}

# release_header_version HEADER: the version orvikcrypto.h states, as
# MAJOR.MINOR.PATCH/STRING.
release_header_version() {
    local major minor patch string
    major=$(sed -n 's/^#define ORVIKCRYPTO_VERSION_MAJOR \([0-9]*\)$/\1/p' "$1")
    minor=$(sed -n 's/^#define ORVIKCRYPTO_VERSION_MINOR \([0-9]*\)$/\1/p' "$1")
    patch=$(sed -n 's/^#define ORVIKCRYPTO_VERSION_PATCH \([0-9]*\)$/\1/p' "$1")
    string=$(sed -n 's/^#define ORVIKCRYPTO_VERSION_STRING "\(.*\)"$/\1/p' "$1")
    echo "$major.$minor.$patch/$string"
}
