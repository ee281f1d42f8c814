# SPDX-License-Identifier: MIT
# The Windows builds: mingw-w64 cross builds of orvikcrypto.dll, run under
# Wine.  Sourced after common.sh by scripts/run and the windows-wine*
# configurations.

# Debian packages of every Windows build; each configuration adds its
# compiler, binutils and Wine.  llvm brings llvm-dlltool for orvikcrypto.lib;
# clang and lld stand in for MSVC's compiler and linker in the install check.
# The tool takes CLI11's headers from the build machine; its end-to-end
# driver is Python, and renders the man page with groff.
windows_packages=(cmake ninja-build googletest llvm wine clang lld libcli11-dev python3 groff-base)

# windows_build NAME TRIPLE: configures and builds build/NAME with the
# toolchain file for TRIPLE (i686-w64-mingw32, x86_64-w64-mingw32).
windows_build() {
    local name=$1 triple=$2
    shift 2
    configure_and_build "$name" --toolchain "$repo_root/cmake/toolchains/$triple.cmake" \
        -DCMAKE_BUILD_TYPE=Release "$@"
}

# windows_wine NAME WINEARCH ARGUMENTS...: cmake/wine-run.sh in build/NAME's
# prefix, the same one the build's ctest uses.
windows_wine() {
    local name=$1 arch=$2
    shift 2
    "$repo_root/cmake/wine-run.sh" "$arch" "$build_root/$name/wine-prefix" "$@"
}

# windows_config NAME TRIPLE WINEARCH [cmake arguments...]: a whole Windows
# configuration.  The suite runs against one warm, persistent wineserver,
# stopped again however the run ends; then the installed files and the ZIP
# are checked, and a host linked against each installed import library runs
# under Wine.
windows_config() {
    local name=$1 triple=$2 arch=$3
    shift 3
    windows_build "$name" "$triple" -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON -DORVIKCRYPTO_BUILD_TOOL=ON "$@"
    log "$name: starting Wine ($arch prefix in build/$name/wine-prefix)"
    rm -f "$build_root/$name/wine-prefix.reruns"
    windows_wine "$name" "$arch" --start
    trap 'windows_report_reruns "'"$name"'"; windows_wine "'"$name"'" "'"$arch"'" --stop' EXIT
    run_ctest "$name"
    windows_check_install "$name" "$triple" "$arch"
    windows_check_subproject "$name" "$triple"
}

# windows_check_subproject NAME TRIPLE: the parent project of the install
# configuration (tests/subproject_parent/), cross-built for Windows as far as
# our targets go: the DLL and both import libraries are written inside the
# library's own binary folder of the parent's tree, none at the top of it,
# which is the parent's.
windows_check_subproject() {
    local name=$1 triple=$2 parent=$build_root/$1/parent file
    log "$name: a parent project that pulls the library in"
    rm -rf "$parent"
    cmake -S "$repo_root/tests/subproject_parent" -B "$parent" -G Ninja \
        --toolchain "$repo_root/cmake/toolchains/$triple.cmake" -DORVIKCRYPTO_CHECKOUT="$repo_root" >/dev/null
    cmake --build "$parent" -j "$jobs" --target orvikcrypto orvikcrypto_msvc_implib >/dev/null
    for file in orvikcrypto/bin/orvikcrypto.dll orvikcrypto/liborvikcrypto.dll.a orvikcrypto/orvikcrypto.lib \
        orvikcrypto/libmsvcrt_cxx.a; do
        [ -e "$parent/$file" ] || { echo "parent: $file is not in the library's own folder" >&2; return 1; }
    done
    for file in bin orvikcrypto.lib libmsvcrt_cxx.a; do
        [ ! -e "$parent/$file" ] || { echo "parent: the library wrote $file to the parent's top folder" >&2; return 1; }
    done
    log "$name: in a parent project, the DLL and import libraries stay in the library's own folder"
}

# windows_report_reruns NAME: says how many programs were run again after
# Wine failed under them (cmake/wine-run.sh and the tool's driver: Wine's
# launcher did not start the program, or Wine died of SIGSEGV), and which.
windows_report_reruns() {
    local reruns=$build_root/$1/wine-prefix.reruns
    if [ -s "$reruns" ]; then
        log "$1: $(wc -l <"$reruns") program run(s) ran again after Wine failed under them:"
        sed 's/^/    /' "$reruns"
    else
        log "$1: no program needed a second run under Wine"
    fi
}

windows_check_install() {
    local name=$1 triple=$2 arch=$3
    local build=$build_root/$name stage=$build_root/$name/stage
    log "$name: install and ZIP"
    rm -rf "$stage"
    cmake --install "$build" --prefix "$stage" >/dev/null
    # Exactly the files of the table in docs/windows.md, nothing more.
    local expected installed
    expected=$(printf '%s\n' CHANGELOG.md LICENSE LICENSE.CLI11.txt LICENSE.mingw-w64.txt README.md bin/orvikcrypto.dll \
        bin/orvikcrypto.exe docs/tool.md docs/windows.md include/orvikcrypto.h lib/liborvikcrypto.dll.a lib/orvikcrypto.def \
        lib/orvikcrypto.lib | LC_ALL=C sort)
    installed=$(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    [ "$installed" = "$expected" ] || {
        echo "install: expected"$'\n'"$expected"$'\n'"installed"$'\n'"$installed" >&2
        return 1
    }
    python3 "$repo_root/tests/check_pe_resources.py" "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" \
        "$stage/bin/orvikcrypto.dll" "$stage/bin/orvikcrypto.exe"
    local text
    for text in CHANGELOG.md LICENSE LICENSE.CLI11.txt LICENSE.mingw-w64.txt README.md docs/tool.md docs/windows.md; do
        ! grep -qv $'\r$' "$stage/$text" || { echo "install: $text has a line without a Windows line end" >&2; return 1; }
    done
    # A reused build tree still holds the ZIP of an earlier version.
    rm -f "$build"/orvikcrypto-*-windows-*.zip
    (cd "$build" && cpack -G ZIP >/dev/null)
    local zip listing
    zip=$(ls "$build"/orvikcrypto-*-windows-*.zip)
    listing=$(cd "$build" && cmake -E tar tf "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort)
    [ "$listing" = "$expected" ] || { echo "$zip: expected"$'\n'"$expected"$'\n'"holds"$'\n'"$listing" >&2; return 1; }

    # The installed tool on its own, in a folder without the DLL: it
    # carries the transform and its runtime inside.
    local tool=$stage/tool-alone
    rm -rf "$tool" && mkdir -p "$tool"
    cp "$stage/bin/orvikcrypto.exe" "$tool/"
    printf 'installed\r\n' >"$tool/key"
    printf 'installed tool\r\n' >"$tool/text"
    (cd "$tool" && windows_wine "$name" "$arch" "$tool/orvikcrypto.exe" encrypt --key-file key text -o text.hex &&
        windows_wine "$name" "$arch" "$tool/orvikcrypto.exe" decrypt --key-file key text.hex -o back) &&
        cmp -s "$tool/text" "$tool/back" || { echo "install: the installed orvikcrypto.exe did not round-trip" >&2; return 1; }

    # A host built only from what was installed, linked once against the
    # MinGW import library and once against the MSVC one.
    local host=$stage/host implib
    rm -rf "$host" && mkdir -p "$host"
    cp "$stage/bin/orvikcrypto.dll" "$host/"
    for implib in liborvikcrypto.dll.a orvikcrypto.lib; do
        "$triple-gcc-posix" -O2 -static -I"$stage/include" "$repo_root/examples/roundtrip.c" \
            "$stage/lib/$implib" -o "$host/roundtrip-${implib%%.*}.exe"
        ORVIKCRYPTO_KEY=installed windows_wine "$name" "$arch" "$host/roundtrip-${implib%%.*}.exe" \
            "linked against lib/$implib" >/dev/null ||
            { echo "install: host linked against $implib fails" >&2; return 1; }
    done

    # And a host linked the MSVC way, against orvikcrypto.lib alone.
    local target=i686-pc-windows-msvc safeseh=/SAFESEH
    [ "$arch" = win64 ] && target=x86_64-pc-windows-msvc safeseh=
    clang --target=$target -O2 -ffreestanding -I"$stage/include" \
        -c "$repo_root/tests/msvc_link_host.c" -o "$host/msvc_link_host.obj"
    lld-link /nologo $safeseh /entry:mainCRTStartup /subsystem:console /nodefaultlib \
        "$host/msvc_link_host.obj" "$stage/lib/orvikcrypto.lib" /out:"$host/msvc_link_host.exe"
    windows_wine "$name" "$arch" "$host/msvc_link_host.exe" ||
        { echo "install: host linked by lld-link against orvikcrypto.lib fails" >&2; return 1; }
    log "$name: installed files, $(basename "$zip"), and hosts linked against each import library work"
}
