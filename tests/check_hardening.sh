#!/bin/sh
# SPDX-License-Identifier: MIT
# ELF files read back with readelf, for what Debian's hardening=+all builds
# into them:
#   stack protector   the file calls __stack_chk_fail (i386: also _local)
#   fortify           it imports one of glibc's checked __*_chk functions;
#                     failing that, none of the printf family, which
#                     _FORTIFY_SOURCE=2 always replaces by its checked form.
#                     (A copy into a buffer whose size the compiler cannot
#                     see stays memcpy, strcpy... with or without it: a file
#                     with only such calls cannot show whether it was
#                     fortified, and is reported so, not failed.)
#   full RELRO        a GNU_RELRO segment and every symbol bound at load
#   PIE               executables only: a position-independent executable
#   no exec stack     a GNU_STACK segment without X
# A static archive is checked for the first two, over all its members.
#
#   check_hardening.sh FILE...
# LIBC names the C library whose checked functions count (default: the
# compiler's target's libc.so.6).
set -eu

libc=${LIBC:-/lib/$(${CC:-cc} -print-multiarch)/libc.so.6}
[ -f "$libc" ] || { echo "check_hardening: no C library at $libc (set LIBC)" >&2; exit 2; }
# The plain names of the functions glibc has a checked form of: memcpy for
# __memcpy_chk, and so on.
checkable=$(readelf -W --dyn-syms "$libc" | awk '$8 ~ /^__.*_chk@/ { sub(/@.*/, "", $8); sub(/^__/, "", $8); sub(/_chk$/, "", $8); print $8 }' | sort -u)

failures=0
fail() {
    echo "FAIL: $1: $2" >&2
    failures=$((failures + 1))
}

for file in "$@"; do
    [ -f "$file" ] || { fail "$file" "no such file"; continue; }
    before=$failures
    if [ "$(head -c 8 "$file")" = '!<arch>' ]; then
        kind=archive
    else
        kind=linked
    fi
    if [ "$kind" = archive ]; then
        undefined=$(nm -u "$file" 2>/dev/null | awk 'NF { print $NF }' | sort -u)
    else
        undefined=$(readelf -W --dyn-syms "$file" | awk '$7 == "UND" && $8 != "" { sub(/@.*/, "", $8); print $8 }' | sort -u)
    fi
    [ -n "$undefined" ] || { fail "$file" "not an ELF file, or it calls nothing"; continue; }

    echo "$undefined" | grep -Eqx '__stack_chk_fail(_local)?' || fail "$file" "no stack protector (__stack_chk_fail is never called)"

    fortify=checked
    if ! echo "$undefined" | grep -Eq '^__.*_chk$'; then
        always=$(echo "$undefined" | grep -Ex 'v?f?printf|v?dprintf' || true)
        unchecked=$(echo "$undefined" | grep -Fx "$checkable" || true)
        if [ -n "$always" ]; then
            fail "$file" "not fortified: calls $(echo "$always" | tr '\n' ' ')and no checked function"
        elif [ -n "$unchecked" ]; then
            fortify="cannot tell: only $(echo "$unchecked" | tr '\n' ' ' | sed 's/ $//'), bounds unknown to the compiler"
        else
            fortify="nothing to check"
        fi
    fi

    if [ "$kind" = archive ]; then
        [ "$failures" -ne "$before" ] || echo "hardened: $file (fortify: $fortify)"
        continue
    fi
    segments=$(readelf -W -l "$file")
    dynamic=$(readelf -W -d "$file")
    echo "$segments" | grep -q 'GNU_RELRO' || fail "$file" "no RELRO segment"
    echo "$dynamic" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW|\(BIND_NOW\)' || fail "$file" "lazy binding (not linked with -z now)"
    echo "$segments" | awk '$1 == "GNU_STACK" { found = 1; if ($(NF - 1) ~ /E/) exit 1 } END { exit !found }' ||
        fail "$file" "executable or missing GNU_STACK"
    if echo "$segments" | grep -q 'INTERP'; then
        # A program, not a library: it must load anywhere.
        echo "$dynamic" | grep -Eq '\(FLAGS_1\).*PIE' || fail "$file" "an executable that is not PIE"
    fi
    [ "$failures" -ne "$before" ] || echo "hardened: $file (fortify: $fortify)"
done

[ "$failures" -eq 0 ]
