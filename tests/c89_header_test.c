/* SPDX-License-Identifier: MIT */
/* Legacy hosts build with C89 compilers, some without <stdint.h>: the header
 * must compile there as it is (built with -std=c89 -pedantic -Werror, once
 * with and once without <stdint.h>). */
#include <stddef.h>

#include "orvikcrypto.h"

int orvikcrypto_c89_host(void);

int orvikcrypto_c89_host(void) {
    char *text;
    unsigned char *bytes;
    orvikcrypto_int32 keyLength = 3;
    if (crypto("text", "key", keyLength, &text) == NULL) return 1;
    if (cryptoOrvik("data", 4, "key", keyLength, &bytes) == NULL) return 1;
    return (sizeof(orvikcrypto_int32) == 4 && ORVIKCRYPTO_VERSION_MAJOR >= 1) ? 0 : 1;
}
