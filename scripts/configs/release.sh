# SPDX-License-Identifier: MIT
# release: scripts/release on a fresh clone of the last commit, which makes
# and reads back every artifact (docs/packaging.md); then the same clone
# with one file changed, which it must refuse, naming the tag it would be.
source "$repo_root/scripts/lib/debian.sh"
config_packages() {
    echo "${base_packages[@]}" "${debian_packages[@]}" llvm \
        g++-mingw-w64-i686-posix binutils-mingw-w64-i686 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
        python3-dev python3-setuptools python3-wheel python3-build git
}
config_run() {
    local clone=$build_root/release-clone out=$build_root/release/orvikcrypto-$(project_version)
    rm -rf "$clone"
    git clone -q "$repo_root" "$clone"
    [ "$(git -C "$clone" rev-parse HEAD)" = "$(git -C "$repo_root" rev-parse HEAD)" ] ||
        { echo "release: the clone is not at this tree's last commit" >&2; return 1; }
    ORVIKCRYPTO_RELEASE_OUT=$out "$clone/scripts/release"
    local expected
    expected=$(printf '%s\n' "${debian_binary_packages[@]/%/_$(debian_version)_$(dpkg-architecture -qDEB_HOST_ARCH).deb}" \
        SHA256SUMS "orvikcrypto-$(project_version)-source.tar.gz" "orvikcrypto-$(project_version).tar.gz" \
        "orvikcrypto-$(project_version)-windows-x86.zip" "orvikcrypto-$(project_version)-windows-x64.zip" | LC_ALL=C sort)
    local made
    made=$(cd "$out" && ls | grep -v '\.whl$' | LC_ALL=C sort)
    [ "$made" = "$expected" ] || { echo "release: expected"$'\n'"$expected"$'\n'"made"$'\n'"$made" >&2; return 1; }
    ls "$out"/orvikcrypto-"$(project_version)"-*.whl >/dev/null
    (cd "$out" && sha256sum --quiet -c SHA256SUMS)

    log "release: a changed tree is refused"
    echo >>"$clone/README.md"
    local said
    if said=$("$clone/scripts/release" 2>&1); then
        echo "release: scripts/release ran on a tree with a change" >&2
        return 1
    fi
    printf '%s\n' "$said" | grep -q "would be v$(project_version)" ||
        { echo "release: the refusal does not name the tag:"$'\n'"$said" >&2; return 1; }
    rm -rf "$clone"
}
