// SPDX-License-Identifier: MIT
/* A host as MSVC builds one: compiled by clang-cl for the MSVC ABI, linked
 * by lld-link against the installed orvikcrypto.lib only, with no C
 * runtime at all (on x86 under /SAFESEH, as MSVC links by default).  It
 * proves the import library works for that linker; the exit code says
 * whether the call through it gave the right bytes.
 *
 * RFC 6229, key 0102030405: keystream b2 39 63, so "A9B" becomes f3 39 21
 * (the 0x39 equals its keystream byte and is kept). */
#include "orvikcrypto.h"

int __cdecl mainCRTStartup(void) {
    static const unsigned char key[] = {1, 2, 3, 4, 5};
    static const unsigned char expected[] = {0xf3, 0x39, 0x21, 0x00};
    char *out = 0;
    int n;
    if (crypto("A9B", key, 5, &out) != out || out == 0) return 2;
    for (n = 0; n < 4; ++n) {
        if ((unsigned char)out[n] != expected[n]) return 1;
    }
    return 0; /* the buffer goes with the process: no runtime to release it through */
}
