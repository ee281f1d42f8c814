// SPDX-License-Identifier: MIT
/* The end-to-end tests' witness: one cryptoOrvik() call over a whole file,
 * through the shared library as any host links it.  Whatever the tool
 * streams must come out as this.
 *
 *     orvikcrypto_one_shot KEYFILE < input > output */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "orvikcrypto.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
/* The Result buffer comes from MSVCRT.dll's heap, which free() is too. */
#define orvikcrypto_release free
#endif

static unsigned char *slurp(FILE *file, long *size) {
    long capacity = 1 << 16;
    unsigned char *bytes = malloc((size_t)capacity);
    size_t got;
    *size = 0;
    while (bytes != NULL && (got = fread(bytes + *size, 1, (size_t)(capacity - *size), file)) > 0) {
        *size += (long)got;
        if (*size == capacity) {
            capacity *= 2;
            bytes = realloc(bytes, (size_t)capacity);
        }
    }
    return bytes;
}

int main(int argc, char **argv) {
    FILE *keyFile;
    unsigned char *key, *data, *result;
    long keySize, dataSize;
    if (argc != 2 || (keyFile = fopen(argv[1], "rb")) == NULL) {
        fprintf(stderr, "usage: %s KEYFILE < input > output\n", argv[0]);
        return 2;
    }
#ifdef _WIN32
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
#endif
    key = slurp(keyFile, &keySize);
    fclose(keyFile);
    data = slurp(stdin, &dataSize);
    if (key == NULL || data == NULL || dataSize > INT32_MAX ||
        cryptoOrvik(data, (int32_t)dataSize, key, (int32_t)keySize, &result) == NULL) {
        fprintf(stderr, "%s: no outcome\n", argv[0]);
        return 1;
    }
    fwrite(result, 1, (size_t)dataSize, stdout);
    orvikcrypto_release(result);
    free(key);
    free(data);
    return 0;
}
