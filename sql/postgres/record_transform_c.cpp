// SPDX-License-Identifier: MIT
// The C entry to the cipher for the PostgreSQL glue.  noexcept, and built
// without exceptions: PostgreSQL's errors are longjmps, and this frame,
// holding the generator whose destructor wipes it, must never be one that
// a longjmp skips.  Nothing here calls back into PostgreSQL, so none can.
#include "sql/postgres/record_transform_c.h"

#include <cstdint>

#include "cipher/schedule_key.h"
#include "cipher/transform_message.h"

extern "C" int orvikcrypto_transform_record(const unsigned char* input, size_t length, const unsigned char* key,
                                            size_t key_length, unsigned char* output) noexcept {
    const orvik::MaybeScheduleKey scheduleKey = orvik::ScheduleKey::of(key, key_length);
    if (!scheduleKey) {
        return 0;
    }
    orvik::transformMessage(input, length, *scheduleKey, output);
    return 1;
}
