#!/bin/sh
# SPDX-License-Identifier: MIT
# The built orvikcrypto.dll, read back with objdump -p: the machine it is
# for, an export table of exactly crypto @1 and cryptoOrvik @2 (ordinal base
# 1, plain names, no forwarders, nothing by ordinal only), and an import
# table of exactly the rows the import table of docs/windows.md lists for
# this machine.  Hosts rely on the first; the guide promises the second.
# Then the protections a host's loader reads from the PE header: ASLR
# (DYNAMIC_BASE, and relocations not stripped, which would undo it), DEP
# (NX_COMPAT), and for x86-64 the full 64-bit ASLR range (HIGH_ENTROPY_VA).
#
# With a program's name after the guide, the file is that program instead:
# no export table, and imports from exactly the DLLs the guide's rows for
# the program name (its functions are the C runtime's and the C++
# runtime's business; which DLLs they come from is the promise); the
# protections are the same.
#
#   check_pe_tables.sh OBJDUMP DLL i386|x86-64 GUIDE [PROGRAM]
set -eu
objdump=$1 dll=$2 machine=$3 guide=$4 program=${5:-}

case $machine in
i386) bits=32-bit format=pei-i386 architecture=i386 protections="DYNAMIC_BASE NX_COMPAT" ;;
x86-64) bits=64-bit format=pei-x86-64 architecture=i386:x86-64 protections="DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT" ;;
*) echo "unknown machine $machine" >&2; exit 2 ;;
esac

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

header=$("$objdump" -f "$dll")
echo "$header" | grep -q "file format $format\$" || fail "$dll is not $format"
echo "$header" | grep -q "^architecture: $architecture," || fail "$dll is not for $architecture"

tables=$("$objdump" -p "$dll")

if [ -n "$program" ]; then
    echo "$tables" | grep -q "^The Export Tables" && fail "$dll has an export table"
    dlls=$(echo "$tables" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
    listed=$(awk -v program="$program" -F'|' '
        {
            for (n = 2; n <= 3; n++) { gsub(/^[ \t`]+|[ \t`]+$/, "", $n) }
            if ($2 == program) print tolower($3)
        }
    ' "$guide" | sort -u)
    [ -n "$listed" ] || fail "the guide lists no DLLs for $program"
    if [ "$dlls" != "$listed" ]; then
        fail "imports differ from the DLLs the guide lists for $program:"
        echo "  imported from: $(echo "$dlls" | tr '\n' ' ')" >&2
        echo "  listed:        $(echo "$listed" | tr '\n' ' ')" >&2
    fi
    summary="no exports; imports from $(echo "$dlls" | tr '\n' ' ')"
else
    # Exports.  objdump lists each name with its ordinal less the base.
    exports=$(echo "$tables" | awk '
        /^The Export Tables/ { inside = 1 }
        !inside { next }
        /^Name[ \t]/ { print "module " $NF }
        /^Ordinal Base/ { base = $3; print "base " base }
        /^Number in:/ { counts = 1; next }
        counts && /^\tExport Address Table[ \t]/ { print "slots " $NF + 0; counts = 0 }
        /^\t\[ *[0-9]+\] \+base/ && !/Export RVA$/ { print "forwarder " $0 }
        /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
        names && /^\t\[/ { gsub(/[\[\]]/, " "); print "export " $1 + base " " $2; next }
        names && !/^\t/ { exit }
    ')
    expected_exports=$(printf '%s\n' "module orvikcrypto.dll" "base 1" "slots 2" "export 1 crypto" \
        "export 2 cryptoOrvik")
    if [ "$exports" != "$expected_exports" ]; then
        fail "export table differs from crypto @1, cryptoOrvik @2 (base 1, module orvikcrypto.dll):"
        echo "$exports" >&2
    fi

    # Imports, as "dll name" lines; the DLL name is case-blind on Windows.
    imports=$(echo "$tables" | awk '
        /^The Import Tables/ { inside = 1; next }
        /^The Export Tables|^PE File Base Relocations/ { inside = 0 }
        !inside { next }
        /DLL Name:/ { dll = tolower($3); next }
        dll != "" && /^\t[0-9a-f]+\t/ { $1 = ""; $2 = ""; sub(/^ +/, ""); print dll " " $0 }
    ' | sort)
    listed=$(awk -v bits="$bits" -F'|' '
        {
            for (n = 2; n <= 4; n++) { gsub(/^[ \t`]+|[ \t`]+$/, "", $n) }
            if ($2 == bits) print tolower($3) " " $4
        }
    ' "$guide" | sort)
    [ -n "$listed" ] || fail "the guide lists no $bits imports"
    if [ "$imports" != "$listed" ]; then
        fail "imports differ from the guide's $bits list:"
        echo "  imported:" >&2
        echo "$imports" | sed 's/^/    /' >&2
        echo "  listed:" >&2
        echo "$listed" | sed 's/^/    /' >&2
    fi
    summary="exports: crypto @1, cryptoOrvik @2; imports: $(echo "$imports" | tr '\n' ';')"
fi

# objdump lists the set flags of DllCharacteristics one to a line below it.
characteristics=$(echo "$tables" | awk '
    /^DllCharacteristics/ { inside = 1; next }
    inside && /^\t\t/ { print $1; next }
    inside { exit }
' | sort | tr '\n' ' ')
for protection in $protections; do
    case " $characteristics" in
    *" $protection "*) ;;
    *) fail "the PE header lacks $protection (DllCharacteristics: ${characteristics:-none})" ;;
    esac
done
# An image marked as stripped of its relocations loads at its base or not
# at all, whatever DYNAMIC_BASE says.  (One without any, as the x64 DLL,
# whose code addresses everything relative to itself, moves freely.)
echo "$tables" | awk '/^Characteristics/ { inside = 1; next } inside && /^\t/ { print; next } inside { exit }' |
    grep -q 'relocations stripped' && fail "relocations stripped, so DYNAMIC_BASE cannot move it"

[ "$failures" -eq 0 ] || exit 1
echo "$summary header: $characteristics"
