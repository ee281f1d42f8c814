// SPDX-License-Identifier: MIT
// The C entry to the cipher for the PostgreSQL glue.  noexcept, and built
// without exceptions: PostgreSQL's errors are longjmps, and this frame,
// holding the generator whose destructor wipes it, must never be one that
// a longjmp skips.  Nothing here calls back into PostgreSQL, so none can.
#include "sql/postgres/record_transform_c.h"

#include <cstdint>

#include "cipher/transform.h"

extern "C" void orvikcrypto_transform_record(const unsigned char* input, size_t length, const unsigned char* key,
                                             size_t key_length, unsigned char* output) noexcept {
    orvik::transformMessage(input, length, key, key_length, output);
}
