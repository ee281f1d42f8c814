# SPDX-License-Identifier: MIT
# build-variants: the other ways users build the library, each built and
# checked for what makes it a variant of its own: optimisation chosen by
# flags alone (-O0, no build type), which no build type may override; gcc
# with AddressSanitizer, UndefinedBehaviorSanitizer and frame pointers: the
# library built and run by the C host, to show that gcc's sanitizers build
# its loops (asan-ubsan runs the suite under clang's); the library alone,
# configured where no GoogleTest, CLI11 or SQLite is found (what a machine
# with only CMake and a compiler gives), and the same asking for the tests,
# which must fail; gcc's coverage instrumentation: the suite, a summary of
# the lines it runs per folder (gcovr), and the module's table, where the
# coverage runtime adds symbols that exported_symbols must tell from ours;
# the three configurations of Ninja Multi-Config, whose default, Debug, is
# gcc's Debug build of the whole suite; a unity build; and both Windows DLLs built Debug
# (the module alone: windows-wine and windows-wine64 build and run the
# suite against the Release DLLs).  A parent project's add_subdirectory()
# and FetchContent builds are in the install configuration.
#
# Where a variant's code is compiled as another configuration compiles it,
# that configuration builds all of it and runs the whole suite (native:
# Release; Multi-Config here and debug: Debug, that is -O0; valgrind:
# RelWithDebInfo; windows-wine
# and windows-wine64: the DLLs' tests), and the variant builds what shows
# its own property and runs the few tests that do: the exported symbols, a
# C host, the published vectors, and where the tool is built, its
# end-to-end test.  The unity build builds everything, since what it
# changes is how every target compiles.
source "$repo_root/scripts/lib/windows.sh"
config_packages() {
    echo "${base_packages[@]}" "${windows_packages[@]}" g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
        g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 gcovr
}

# The tests that show a build works as built: the module's symbol table
# (and that the check can say no), a C host, RFC 6229 through every entry
# point.
variant_tests='^(exported_symbols|exported_symbols_rejects_a_third|c_host|Rfc6229\..*)$'

# coverage_summary BUILD: the lines and functions the suite ran, per folder
# of the library, the tool and the extensions (the tests' own code, the
# fuzz targets, the benchmark and the examples left out); no threshold.
coverage_summary() {
    local build=$1
    # gcov 12 gives a branch of the inline assembly a count of -1, which
    # gcovr cannot parse: those lines' branches are left out, their lines
    # counted.  CMake's compiler probes have no data and are passed over.
    (cd "$repo_root" && gcovr --root . --object-directory "$build" -j "$jobs" --gcov-ignore-parse-errors \
        --exclude '(.*/)?tests/' --exclude 'fuzz/' --exclude 'bench/' --exclude '(.*/)?examples/' \
        --exclude-directories '.*/CMakeFiles/[0-9.]+' \
        --json-summary "$build/coverage.json" "$build" >/dev/null 2>"$build/gcovr.log") ||
        { cat "$build/gcovr.log" >&2; return 1; }
    python3 - "$build/coverage.json" <<'PY'
import collections, json, os, sys
summary = json.load(open(sys.argv[1]))
folders = collections.defaultdict(lambda: [0, 0, 0, 0])
for f in summary["files"]:
    row = folders[os.path.dirname(f["filename"]) or "."]
    row[0] += f["line_covered"]; row[1] += f["line_total"]
    row[2] += f["function_covered"]; row[3] += f["function_total"]
def percent(done, total):
    return "%.1f %%" % (100.0 * done / total) if total else "-"
print("coverage by folder    lines                functions")
for folder in sorted(folders):
    lines, line_total, functions, function_total = folders[folder]
    print("%-20s %6d / %-6d %7s %5d / %-5d %7s" % (folder, lines, line_total, percent(lines, line_total),
                                                 functions, function_total, percent(functions, function_total)))
print("%-20s %6d / %-6d %7s" % ("all", summary["line_covered"], summary["line_total"],
                                percent(summary["line_covered"], summary["line_total"])))
print("(the SQL extensions and the Python module run in their own configurations, not in this suite)")
PY
}

config_run() {
    log "no build type, -O0 in the flags"
    local build=$build_root/flags-O0
    cmake -S "$repo_root" -B "$build" -G Ninja "${wanted_parts[@]}" -DCMAKE_CXX_FLAGS=-O0 -DCMAKE_C_FLAGS=-O0 \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON >/dev/null
    cmake --build "$build" -j "$jobs" --target orvikcrypto orvikcrypto_vector_tests orvikcrypto_c_host
    # The flags given are the flags used: no build type appended -O3 after them.
    if grep '"command"' "$build_root/flags-O0/compile_commands.json" | grep -E -- ' -O[1-3s]( |")' >/dev/null; then
        echo "build-variants: -O0 was overridden by a build type" >&2
        return 1
    fi
    # And the loops' assembly, which -O0 leaves the fewest registers, runs.
    run_ctest flags-O0 -R "$variant_tests|^BlockEdges\\..*$"

    log "gcc, AddressSanitizer and UndefinedBehaviorSanitizer, frame pointers"
    # The library and the C host, which calls both exports from C: gcc's
    # instrumentation of the loops' inline assembly is what clang's
    # (asan-ubsan) and gcc's plain builds (native) do not show.
    asan_ubsan_build gcc-asan-ubsan gcc g++ orvikcrypto orvikcrypto_c_host
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
        run_ctest gcc-asan-ubsan -R '^c_host$'

    log "the library alone: no GoogleTest, CLI11 or SQLite found"
    build=$build_root/bare
    rm -rf "$build" "$build-asked"
    local nowhere=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON
        -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON) said
    said=$(cmake -S "$repo_root" -B "$build" -G Ninja "${nowhere[@]}" -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON)
    grep -q 'orvikcrypto: tests left out: no GoogleTest found' <<<"$said" &&
        grep -q 'orvikcrypto: the tool left out: no CLI11 found' <<<"$said" ||
        { echo "build-variants: the bare configure does not say what it left out:" >&2; echo "$said" >&2; return 1; }
    cmake --build "$build" -j "$jobs"
    [ -f "$build/liborvikcrypto.a" ] && [ -x "$build/examples/orvikcrypto_example" ] &&
        [ ! -e "$build/tests" ] && [ ! -e "$build/cli/orvikcrypto" ] ||
        { echo "build-variants: the bare build is not the library and its example alone" >&2; return 1; }
    NM=nm sh "$repo_root/tests/check_exports.sh" "$build/liborvikcrypto.so"
    ORVIKCRYPTO_KEY=secret "$build/examples/orvikcrypto_example" "attack at dawn" >/dev/null
    # Asked for by name, the tests fail the configure instead of going missing.
    if cmake -S "$repo_root" -B "$build-asked" -G Ninja "${nowhere[@]}" -DORVIKCRYPTO_BUILD_TESTS=ON >/dev/null 2>&1; then
        echo "build-variants: -DORVIKCRYPTO_BUILD_TESTS=ON configured without GoogleTest" >&2
        return 1
    fi

    log "gcc, coverage, Debug"
    build=$build_root/gcc-coverage
    cmake -S "$repo_root" -B "$build" -G Ninja "${wanted_parts[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc \
        -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_FLAGS=--coverage -DCMAKE_CXX_FLAGS=--coverage \
        -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage \
        -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON >/dev/null
    cmake --build "$build" -j "$jobs"
    # Counts from an earlier run would add to this one's.
    find "$build" -name '*.gcda' -delete
    run_ctest gcc-coverage
    coverage_summary "$build"

    log "Ninja Multi-Config"
    local type
    build=$build_root/multi-config
    cmake -S "$repo_root" -B "$build" -G "Ninja Multi-Config" "${wanted_parts[@]}" -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON >/dev/null
    for type in Debug Release RelWithDebInfo; do
        if [ "$type" = Debug ]; then
            cmake --build "$build" --config "$type" -j "$jobs"
        else
            cmake --build "$build" --config "$type" -j "$jobs" --target orvikcrypto orvikcrypto_vector_tests \
                orvikcrypto_c_host orvikcrypto_tool orvikcrypto_one_shot orvikcrypto_no_unnamed_files
        fi
        # Debug is gcc's Debug build of the debug configuration: the whole
        # suite.  In the others, the tool's test finds the tool and its
        # witness in this configuration's folder through generator
        # expressions.
        local only=(-R "$variant_tests|^tool_end_to_end$")
        [ "$type" != Debug ] || only=()
        ctest --test-dir "$build" -C "$type" --output-on-failure --no-tests=error -j "$jobs" "${only[@]}"
    done

    log "unity build"
    configure_and_build unity -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON
    run_ctest unity -R "$variant_tests|^tool_end_to_end$|^Codec\\..*$"

    local triple
    for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
        log "Windows DLL, Debug: $triple"
        build=$build_root/windows-debug-$triple
        cmake -S "$repo_root" -B "$build" -G Ninja "${wanted_parts[@]}" \
            --toolchain "$repo_root/cmake/toolchains/$triple.cmake" -DCMAKE_BUILD_TYPE=Debug -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON >/dev/null
        cmake --build "$build" -j "$jobs" --target orvikcrypto orvikcrypto_msvc_implib
    done
}
