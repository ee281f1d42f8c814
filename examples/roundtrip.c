// SPDX-License-Identifier: MIT
/* An example host: encrypts a text with a key, prints the outcome in hex,
 * and decrypts it back.  It compiles as C and as C++.
 *
 *     ORVIKCRYPTO_KEY=... orvikcrypto_example "some text"
 *
 * The key comes from the environment, never from the command line, where
 * other users could read it in the process list. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orvikcrypto.h"

#if defined(_WIN32)
#include <windows.h>
static void release(void *buffer) {
    typedef void(__cdecl * release_fn)(void *);
#  ifdef _WIN64
    const char *name = "??3@YAXPEAX@Z";
#  else
    const char *name = "??3@YAXPAX@Z";
#  endif
    release_fn fn = (release_fn)(void (*)(void))GetProcAddress(GetModuleHandleA("msvcrt.dll"), name);
    fn(buffer);
}
#elif defined(__cplusplus)
#include <new>
static void release(void *buffer) { ::operator delete(buffer); }
#else
static void release(void *buffer) { orvikcrypto_release(buffer); }
#endif

static void print_hex(const char *label, const char *bytes) {
    printf("%s", label);
    for (; *bytes != '\0'; ++bytes) printf("%02x", (unsigned char)*bytes);
    printf("\n");
}

int main(int argc, char **argv) {
    const char *key = getenv("ORVIKCRYPTO_KEY");
    char *encrypted = NULL, *decrypted = NULL;
    int ok;

    if (argc != 2 || key == NULL || key[0] == '\0') {
        fprintf(stderr, "usage: ORVIKCRYPTO_KEY=<key> %s <text>\n", argv[0]);
        return 2;
    }
    if (crypto(argv[1], key, (int32_t)strlen(key), &encrypted) == NULL ||
        crypto(encrypted, key, (int32_t)strlen(key), &decrypted) == NULL) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    printf("text:      %s\n", argv[1]);
    print_hex("encrypted: ", encrypted);
    printf("decrypted: %s\n", decrypted);
    ok = strcmp(argv[1], decrypted) == 0;
    release(encrypted);
    release(decrypted);
    return ok ? 0 : 1;
}
