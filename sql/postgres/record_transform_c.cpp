// SPDX-License-Identifier: MIT
// The C entry to the cipher for the PostgreSQL glue.  noexcept, and built
// without exceptions: PostgreSQL's errors are longjmps, and this frame,
// holding the generator whose destructor wipes it, must never be one that
// a longjmp skips.  Nothing here calls back into PostgreSQL, so none can.
#include "sql/postgres/record_transform_c.h"

#include <cstdint>
#include <new>

#include "cipher/schedule_key.h"
#include "cipher/transform_message.h"
#include "sql/key_cache.h"

struct OrvikKeyCache {
    orvik::sql::KeyCache cache;
};

// palloc gives MAXALIGN'd memory: 8 bytes on every platform PostgreSQL
// builds on.
static_assert(alignof(OrvikKeyCache) <= 8, "a key cache fits memory palloc gives");

extern "C" const size_t orvikcrypto_key_cache_size = sizeof(OrvikKeyCache);

extern "C" OrvikKeyCache* orvikcrypto_key_cache_start(void* memory) noexcept { return new (memory) OrvikKeyCache; }

extern "C" void orvikcrypto_key_cache_wipe(OrvikKeyCache* cache) noexcept { cache->~OrvikKeyCache(); }

extern "C" int orvikcrypto_transform_record(OrvikKeyCache* cache, const unsigned char* input, size_t length,
                                            const unsigned char* key, size_t key_length,
                                            unsigned char* output) noexcept {
    const orvik::MaybeScheduleKey scheduleKey = orvik::ScheduleKey::of(key, key_length);
    if (!scheduleKey) {
        return 0;
    }
    if (cache != nullptr) {
        cache->cache.transform(input, length, *scheduleKey, output);
    } else {
        orvik::transformMessage(input, length, *scheduleKey, output);
    }
    return 1;
}
