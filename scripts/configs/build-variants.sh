# SPDX-License-Identifier: MIT
# build-variants: the other ways users build the library, each built and
# its suite run: optimisation chosen by flags alone (-O0, no build type);
# gcc with AddressSanitizer, UndefinedBehaviorSanitizer and frame pointers;
# gcc's coverage instrumentation, whose runtime adds symbols to the module's
# table that exported_symbols must tell from ours; the three configurations
# of Ninja Multi-Config; a unity build; and both Windows DLLs built Debug
# (built only: windows-wine and windows-wine64 run the suite against the
# Release DLLs).  A parent project's add_subdirectory() and FetchContent
# builds are in the install configuration.
source "$repo_root/scripts/lib/windows.sh"
config_packages() {
    echo "${base_packages[@]}" "${windows_packages[@]}" g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
        g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
}
config_run() {
    log "no build type, -O0 in the flags"
    configure_and_build flags-O0 -DCMAKE_CXX_FLAGS=-O0 -DCMAKE_C_FLAGS=-O0 -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON
    # The flags given are the flags used: no build type appended -O3 after them.
    if grep '"command"' "$build_root/flags-O0/compile_commands.json" | grep -E -- ' -O[1-3s]( |")' >/dev/null; then
        echo "build-variants: -O0 was overridden by a build type" >&2
        return 1
    fi
    run_ctest flags-O0

    log "gcc, AddressSanitizer and UndefinedBehaviorSanitizer, frame pointers"
    asan_ubsan_build gcc-asan-ubsan gcc g++
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
        run_ctest gcc-asan-ubsan

    log "gcc, coverage, Debug"
    configure_and_build gcc-coverage -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DCMAKE_C_FLAGS=--coverage -DCMAKE_CXX_FLAGS=--coverage \
        -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage \
        -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON
    run_ctest gcc-coverage

    log "Ninja Multi-Config"
    local build=$build_root/multi-config type
    cmake -S "$repo_root" -B "$build" -G "Ninja Multi-Config" -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON >/dev/null
    for type in Debug Release RelWithDebInfo; do
        cmake --build "$build" --config "$type" -j "$jobs"
        ctest --test-dir "$build" -C "$type" --output-on-failure -j "$jobs"
    done

    log "unity build"
    configure_and_build unity -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON
    run_ctest unity

    local triple
    for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
        log "Windows DLL, Debug: $triple"
        configure_and_build "windows-debug-$triple" --toolchain "$repo_root/cmake/toolchains/$triple.cmake" \
            -DCMAKE_BUILD_TYPE=Debug -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON
    done
}
