// SPDX-License-Identifier: MIT
// Links the installed static library: the Stream class in pieces, a batch
// through transformEach, and the counted function of the same copy, must
// all give the published bytes.
#include <cstdio>
#include <cstring>
#include <new>

#include "orvikcrypto.h"
#include "orvikcrypto/batch.hpp"
#include "orvikcrypto/stream.hpp"
#include "vector.h"

int main() {
    unsigned char out[9];
    orvikcrypto::Stream stream(CONSUMER_KEY, 3);
    stream.transform(CONSUMER_PLAINTEXT, out, 4);
    stream.transform(CONSUMER_PLAINTEXT + 4, out + 4, 5);
    bool ok = std::memcmp(out, consumer_ciphertext, sizeof out) == 0;

    unsigned char batchOut[2][9];
    const orvikcrypto::Message batch[] = {{CONSUMER_PLAINTEXT, batchOut[0], 9}, {CONSUMER_PLAINTEXT, batchOut[1], 9}};
    orvikcrypto::transformEach(batch, 2, CONSUMER_KEY, 3);
    ok = std::memcmp(batchOut[0], consumer_ciphertext, sizeof out) == 0 &&
         std::memcmp(batchOut[1], consumer_ciphertext, sizeof out) == 0 && ok;

    unsigned char* result = nullptr;
    ok = cryptoOrvik(CONSUMER_PLAINTEXT, 9, CONSUMER_KEY, 3, &result) != nullptr &&
         std::memcmp(result, consumer_ciphertext, sizeof out) == 0 && ok;
    ::operator delete(result);
    std::printf("consumer (static library, C++ Stream and transformEach): %s\n", ok ? "ok" : "WRONG BYTES");
    return ok ? 0 : 1;
}
