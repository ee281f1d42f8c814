# SPDX-License-Identifier: MIT
# The library as part of a parent project (tests/subproject_parent/):
# through add_subdirectory() and FetchContent, each built Debug and
# Release, with no build type at all, and with Ninja Multi-Config's three.
# Sourced by the install configuration.

# subproject_check SCRATCH: builds and runs every variant under SCRATCH.
subproject_check() {
    local scratch=$1 parent=$repo_root/tests/subproject_parent how type build
    for how in add_subdirectory FetchContent; do
        for type in Debug Release none; do
            build=$scratch/parent-$how-$type
            log "parent project: $how, build type $type"
            local type_arg=()
            [ "$type" = none ] || type_arg=(-DCMAKE_BUILD_TYPE="$type")
            cmake -S "$parent" -B "$build" -G Ninja "${type_arg[@]}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
                -DORVIKCRYPTO_CHECKOUT="$repo_root" -DPARENT_PULLS_IN="$how" >/dev/null
            cmake --build "$build" -j "$jobs" >/dev/null
            "$build/parent_shared" && "$build/parent_static"
            subproject_check_parent "$build" "$type"
        done
    done
    build=$scratch/parent-multi-config
    log "parent project: add_subdirectory, Ninja Multi-Config"
    cmake -S "$parent" -B "$build" -G "Ninja Multi-Config" -DORVIKCRYPTO_CHECKOUT="$repo_root" >/dev/null
    for type in Debug Release RelWithDebInfo; do
        cmake --build "$build" --config "$type" -j "$jobs" >/dev/null
        "$build/$type/parent_shared" && "$build/$type/parent_static"
    done
}

# What the parent's own compile lines and install hold.
subproject_check_parent() {
    local build=$1 type=$2 line
    # The parent's programs compile with the parent's flags: none of ours
    # (-Wshadow, -Wsign-conversion come only with our strict set), and no
    # optimisation that the parent did not ask for.
    line=$(grep -m1 '"command".*consumer\.c' "$build/compile_commands.json")
    case $line in *-Wshadow* | *-Wsign-conversion*)
        echo "parent: our warnings reached the parent's code: $line" >&2
        return 1
        ;;
    esac
    if [ "$type" = none ]; then
        case $line in *" -O"*)
            echo "parent: a build type was forced on the parent's code: $line" >&2
            return 1
            ;;
        esac
    fi
    local stage=$build/stage installed
    cmake --install "$build" --prefix "$stage" >/dev/null
    installed=$(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
    [ "$installed" = "bin/parent_shared bin/parent_static " ] || {
        echo "parent: its install holds more than its programs: $installed" >&2
        return 1
    }
}
