// SPDX-License-Identifier: MIT
/* The plain host loop the tool's --records mode is measured against: one
 * crypto() call per record, as a host decrypting a column would write it.
 * Reads hex records one to a line, writes each decrypted text as a line
 * through stdio's buffer.
 *
 *     records_baseline KEYFILE < records.hex > records.txt
 *
 * The key file is read as the tool reads a text key file: one final line
 * end is not part of the key. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "orvikcrypto.h"

static int nibble(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int main(int argc, char **argv) {
    static char line[1 << 16];
    static char text[1 << 15];
    char key[4096];
    size_t keyLength;
    unsigned long number = 0;
    FILE *keyFile;

    if (argc != 2 || (keyFile = fopen(argv[1], "rb")) == NULL) {
        fprintf(stderr, "usage: %s KEYFILE < records.hex > records.txt\n", argv[0]);
        return 2;
    }
    keyLength = fread(key, 1, sizeof key, keyFile);
    fclose(keyFile);
    if (keyLength > 0 && key[keyLength - 1] == '\n') --keyLength;
    if (keyLength > 0 && key[keyLength - 1] == '\r') --keyLength;

    while (fgets(line, sizeof line, stdin) != NULL) {
        size_t length = strcspn(line, "\r\n"), n;
        char *plain;
        ++number;
        if (length % 2 != 0 || length / 2 >= sizeof text) {
            fprintf(stderr, "%s: line %lu: not a record\n", argv[0], number);
            return 1;
        }
        for (n = 0; n < length / 2; ++n) {
            const int high = nibble(line[2 * n]), low = nibble(line[2 * n + 1]);
            if (high < 0 || low < 0 || (high | low) == 0) {
                fprintf(stderr, "%s: line %lu: not a hex text\n", argv[0], number);
                return 1;
            }
            text[n] = (char)(high << 4 | low);
        }
        text[length / 2] = '\0';
        if (crypto(text, key, (int32_t)keyLength, &plain) == NULL) {
            fprintf(stderr, "%s: line %lu: no outcome\n", argv[0], number);
            return 1;
        }
        fputs(plain, stdout);
        putchar('\n');
        orvikcrypto_release(plain);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
