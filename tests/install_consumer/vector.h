// SPDX-License-Identifier: MIT
/* The published RC4 test vector: key "Key", plaintext "Plaintext".  No
 * plaintext byte equals its keystream byte, so the module's transform gives
 * plain RC4 here. */
#define CONSUMER_KEY "Key"
#define CONSUMER_PLAINTEXT "Plaintext"
static const unsigned char consumer_ciphertext[9] = {0xbb, 0xf3, 0x16, 0xe8, 0xd9, 0x40, 0xaf, 0x0a, 0xd3};
