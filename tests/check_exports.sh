#!/bin/sh
# The shared library's dynamic symbol table must define exactly the two
# exported functions: everything else of ours stays hidden.
set -eu
library=$1
nm=${NM:-nm}
defined=$("$nm" -D --defined-only "$library" | awk '$2 ~ /^[TtWwDdBbRrVviu]$/ { print $3 }' | sort)
expected=$(printf 'crypto\ncryptoOrvik\n')
if [ "$defined" != "$expected" ]; then
    echo "unexpected dynamic symbols in $library:" >&2
    echo "$defined" >&2
    exit 1
fi
echo "exports: crypto cryptoOrvik"
