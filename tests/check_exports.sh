#!/bin/sh
# SPDX-License-Identifier: MIT
# check_exports.sh LIBRARY ["OBJECT;OBJECT;..."]: of the symbols that the
# shared library's dynamic table defines, those of our own code must be
# exactly the two exports.  Without the objects (an installed library),
# every symbol the table defines counts as ours.
#
# Ours are the symbols that our object files define.  A build instrumented
# for coverage or the sanitizers links runtimes that define symbols of their
# own (libgcov's __gcov_* and mangle_path, say); those are told apart from
# ours and listed, and they are allowed only in an instrumented build, so
# the shipped library's table stays at exactly crypto and cryptoOrvik.
# Clang's -fsanitize=function has the compiler itself put typeinfo of
# function types (_ZTIF..., _ZTSF...) into our objects, for the check that
# a caller's function pointer has the type of the function it reaches; our
# code asks for no such typeinfo, so in a build instrumented by UBSan they
# are counted with the runtime's.
set -eu
library=$1
objects=${2-}
nm=${NM:-nm}

exported=$("$nm" -D --defined-only "$library" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' | sort -u)

if [ -n "$objects" ]; then
    ours=$(
        IFS=';'
        for object in $objects; do
            "$nm" --defined-only --extern-only "$object"
        done | awk 'NF >= 3 { print $3 }' | sort -u
    )
else
    ours=$exported
fi

instrumented=no
if "$nm" -D "$library" | awk '{ print $NF }' |
    grep -Eq '^(__gcov_|__asan_|__ubsan_|__tsan_|__msan_|__lsan_|__sanitizer_|__llvm_profile_)'; then
    instrumented=yes
fi
ubsan=no
if "$nm" -D --undefined-only "$library" | grep -q ' __ubsan_handle_'; then
    ubsan=yes
fi

status=0
ours_exported=
others=
for symbol in $exported; do
    if printf '%s\n' "$ours" | grep -qxF "$symbol"; then
        case $symbol in
        _ZTIF* | _ZTSF*)
            if [ "$ubsan" = yes ]; then
                others="$others $symbol"
                continue
            fi
            ;;
        esac
        ours_exported="$ours_exported $symbol"
    else
        others="$others $symbol"
    fi
done

if [ "$ours_exported" != " crypto cryptoOrvik" ]; then
    echo "FAIL: symbols of ours in $library:$ours_exported (expected: crypto cryptoOrvik)" >&2
    status=1
fi
if [ -n "$others" ]; then
    if [ "$instrumented" = yes ]; then
        echo "added by instrumentation, not ours:$others"
    else
        echo "FAIL: $library is not instrumented, yet exports symbols of other code:$others" >&2
        status=1
    fi
fi
[ "$status" -eq 0 ] && echo "exports: crypto cryptoOrvik"
exit "$status"
