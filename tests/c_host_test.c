// SPDX-License-Identifier: MIT
/* A host written in C: the header must compile as C, and both functions must
 * be callable from C with the buffers released the way the header says. */
#include <stdio.h>
#include <string.h>

#include "orvikcrypto.h"

#ifdef _WIN32
#include <windows.h>
typedef void(__cdecl *release_fn)(void *);
static void release(void *buffer) {
#  ifdef _WIN64
    static const char name[] = "??3@YAXPEAX@Z";
#  else
    static const char name[] = "??3@YAXPAX@Z";
#  endif
    // GetModuleHandleA finds only a DLL already loaded in the process and adds no reference to it,
    // so there is nothing to free afterwards.
    release_fn fn = (release_fn)(void (*)(void))GetProcAddress(GetModuleHandleA("msvcrt.dll"), name);
    fn(buffer);
}
#else
static void release(void *buffer) { orvikcrypto_release(buffer); }
#endif

static int failures = 0;
// A failed check is counted and the run goes on, so later checks must test their pointers for NULL
// themselves.
#define CHECK(cond)                                                   \
    do {                                                              \
        if (!(cond)) {                                                \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                               \
        }                                                             \
    } while (0)

int main(void) {
    /* RFC 6229, key 0102030405: keystream b2 39 63 ... */
    static const unsigned char key[] = {1, 2, 3, 4, 5};
    static const unsigned char zeros[3] = {0, 0, 0};
    static const unsigned char keystream[3] = {0xb2, 0x39, 0x63};
    char *text = NULL, *back = NULL;
    unsigned char *bytes = NULL;

    CHECK(crypto("A9B", key, 5, &text) == text && text != NULL);
    // With keystream b2 39 63, 0x41 becomes 0xf3 and 0x42 becomes 0x21, while 0x39 equals its
    // keystream byte and is kept; the fourth byte compared is the terminator.
    CHECK(text != NULL && memcmp(text, "\xf3\x39\x21", 4) == 0);
    CHECK(text != NULL && crypto(text, key, 5, &back) == back && back != NULL);
    CHECK(back != NULL && strcmp(back, "A9B") == 0);

    // A zero byte turns into its keystream byte, so zeros as input expose the keystream itself;
    // the explicit length lets them through where a text would end at the first.
    CHECK(cryptoOrvik(zeros, 3, key, 5, &bytes) == bytes && bytes != NULL);
    CHECK(bytes != NULL && memcmp(bytes, keystream, 3) == 0 && bytes[3] == 0);

    release(text);
    release(back);
    release(bytes);
    printf("c host: %s\n", failures == 0 ? "ok" : "FAILED");
    return failures == 0 ? 0 : 1;
}
