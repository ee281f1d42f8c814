// SPDX-License-Identifier: MIT
/* Links the installed shared library and checks one text both ways. */
#include <stdio.h>
#include <string.h>

#include "orvikcrypto.h"
#include "vector.h"

// Encrypts the vector's plaintext, feeds the result back through crypto with the same key, and
// turns the comparison into the exit status.
int main(void) {
    char *cipher = NULL, *plain = NULL;
    int ok;
    if (crypto(CONSUMER_PLAINTEXT, CONSUMER_KEY, 3, &cipher) == NULL ||
        crypto(cipher, CONSUMER_KEY, 3, &plain) == NULL) {
        fprintf(stderr, "consumer: the calls failed\n");
        return 1;
    }
    // The nine ciphertext bytes fill indexes 0 to 8, so index 9 must hold the terminator.
    ok = memcmp(cipher, consumer_ciphertext, sizeof consumer_ciphertext) == 0 && cipher[9] == '\0' &&
         strcmp(plain, CONSUMER_PLAINTEXT) == 0;
    orvikcrypto_release(cipher);
    orvikcrypto_release(plain);
    printf("consumer (shared library, C): %s\n", ok ? "ok" : "WRONG BYTES");
    return ok ? 0 : 1;
}
