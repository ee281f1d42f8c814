# SPDX-License-Identifier: MIT
# install: cmake --install into a temporary prefix (whose name holds a
# space), then build and run a consumer against the installed tree alone,
# once through the CMake package and once through pkg-config, and run the
# installed tool.  Then the library as part of a parent project
# (scripts/lib/subproject.sh).  Last, the Debian packages (the release
# configuration's, when it ran before in this scripts/test run), installed
# on this machine, used, and purged (scripts/lib/debian_install.sh).
source "$repo_root/scripts/lib/subproject.sh"
source "$repo_root/scripts/lib/debian.sh"
source "$repo_root/scripts/lib/debian_install.sh"
config_packages() { echo "${base_packages[@]}" "${debian_install_packages[@]}"; }

# readme_program_check PREFIX DIR: the files README.md's quick start shows,
# each in the code block after its "<!-- install test: NAME -->" line, are
# written to DIR exactly as shown; the program is built by its CMakeLists.txt
# and by its pkg-config line against PREFIX, and both builds must print
# what the README says.
readme_program_check() {
    local prefix=$1 dir=$2 name
    mkdir -p "$dir"
    awk -v dir="$dir" '
        /^<!-- install test: .* -->$/ { name = $4; next }
        name != "" && /^```/ { if (inside) { inside = 0; name = "" } else { inside = 1; printf "" > (dir "/" name) }; next }
        inside { print > (dir "/" name) }
    ' "$repo_root/README.md"
    for name in hello.c CMakeLists.txt pkg-config.sh; do
        [ -s "$dir/$name" ] || { echo "install: README.md shows no $name for the install test" >&2; return 1; }
    done
    local said
    said=$(sed -n 's|.*printf("%s\\n", plain); /\* \(.*\) \*/$|\1|p' "$dir/hello.c")
    [ -n "$said" ] || { echo "install: the README's hello.c does not say what it prints" >&2; return 1; }

    cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$dir/build" >/dev/null
    [ "$("$dir/build/hello")" = "$said" ] || { echo "install: the README's program, built by CMake, does not print '$said'" >&2; return 1; }

    # The line as a shell runs it, but with pkg-config's output read back as
    # the words it escapes: this prefix has a space in it.
    local line words
    line=$(cat "$dir/pkg-config.sh")
    while [[ $line =~ \$\(pkg-config\ ([^\)]*)\) ]]; do
        read -ra words <<<"${BASH_REMATCH[1]}"
        line=${line/"${BASH_REMATCH[0]}"/$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config "${words[@]}")}
    done
    (cd "$dir" && eval "$line")
    [ "$(LD_LIBRARY_PATH="$prefix/lib" "$dir/hello")" = "$said" ] ||
        { echo "install: the README's program, built by pkg-config, does not print '$said'" >&2; return 1; }
    echo "install: the README's hello.c prints '$said', built by its CMakeLists.txt and by its pkg-config line"
}
config_run() {
    local build=$build_root/install
    configure_and_build install -DCMAKE_BUILD_TYPE=Release -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON \
        -DORVIKCRYPTO_BUILD_TESTS=OFF -DORVIKCRYPTO_BUILD_EXAMPLES=OFF
    local scratch
    scratch=$(mktemp -d)
    trap "rm -rf '$scratch'" EXIT
    local prefix="$scratch/install prefix" consumer=$repo_root/tests/install_consumer
    cmake --install "$build" --prefix "$prefix" >/dev/null

    local file
    for file in include/orvikcrypto.h include/orvikcrypto/stream.hpp include/orvikcrypto/batch.hpp lib/liborvikcrypto.so lib/liborvikcrypto.a \
        bin/orvikcrypto share/man/man1/orvikcrypto.1 share/bash-completion/completions/orvikcrypto \
        share/zsh/site-functions/_orvikcrypto lib/cmake/orvikcrypto/orvikcryptoConfig.cmake \
        lib/cmake/orvikcrypto/orvikcryptoConfigVersion.cmake lib/pkgconfig/orvikcrypto.pc; do
        [ -e "$prefix/$file" ] || { echo "install: $file is missing" >&2; return 1; }
    done
    NM=nm sh "$repo_root/tests/check_exports.sh" "$prefix/lib/liborvikcrypto.so"

    # The version in project() is the one every installed file reports.
    local version
    version=$(project_version)
    local tool_version pc_version
    tool_version=$("$prefix/bin/orvikcrypto" --version)
    pc_version=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --modversion orvikcrypto)
    [ "$tool_version" = "orvikcrypto $version" ] || { echo "install: the tool says '$tool_version', not $version" >&2; return 1; }
    [ "$pc_version" = "$version" ] || { echo "install: pkg-config says '$pc_version', not $version" >&2; return 1; }

    log "consumer through find_package(orvikcrypto CONFIG)"
    cmake -S "$consumer" -B "$scratch/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        -DORVIKCRYPTO_WANTED_VERSION="$version" >/dev/null
    cmake --build "$scratch/cmake"
    [ "$(cat "$scratch/cmake/found_version")" = "$version" ] || { echo "install: the CMake package has another version" >&2; return 1; }
    "$scratch/cmake/consumer_shared"
    "$scratch/cmake/consumer_static"
    if cmake -S "$consumer" -B "$scratch/cmake-next" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        -DORVIKCRYPTO_WANTED_VERSION="$((${version%%.*} + 1))" >/dev/null 2>&1; then
        echo "install: the version file accepts the next major version" >&2
        return 1
    fi

    log "consumer through pkg-config"
    # pkg-config escapes the space in the prefix with a backslash, for a
    # shell to read: the README's lines go through eval for that reason.
    export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
    eval "cc -std=c99 -Wall -Werror -o \"\$scratch/pc_shared\" \"\$consumer/consumer.c\" \
        $(pkg-config --cflags --libs orvikcrypto) \
        -Wl,-rpath,$(pkg-config --variable=libdir orvikcrypto)"
    "$scratch/pc_shared"
    # With both libraries installed, -l would pick the shared one: name the archive.
    eval "c++ -std=c++17 -Wall -Werror -o \"\$scratch/pc_static\" \"\$consumer/stream_consumer.cpp\" \
        $(pkg-config --static --cflags orvikcrypto) $(pkg-config --variable=libdir orvikcrypto)/liborvikcrypto.a"
    "$scratch/pc_static"
    unset PKG_CONFIG_PATH

    log "the README's program, built as the README builds it"
    readme_program_check "$prefix" "$scratch/readme"

    log "the installed tool"
    printf '%s' "$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')" >"$scratch/key"
    local text="installed tool, random key" back
    back=$(printf '%s' "$text" | "$prefix/bin/orvikcrypto" encrypt --key-file "$scratch/key" --key-format hex |
        "$prefix/bin/orvikcrypto" decrypt --key-file "$scratch/key" --key-format hex)
    [ "$back" = "$text" ] || { echo "install: the installed tool did not round-trip" >&2; return 1; }
    echo "install: headers, libraries, tool, CMake package and pkg-config file work from $prefix"

    subproject_check "$scratch"
    echo "install: a parent project that pulls the library in keeps its build type, flags and install"

    debian_install_check "$scratch"
}
