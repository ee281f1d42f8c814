// SPDX-License-Identifier: MIT
/*
 * The cipher as the PostgreSQL glue (orvikcrypto.c) sees it: plain C
 * functions, defined in C++ (record_transform_c.cpp) and declared here with
 * no PostgreSQL header in sight.
 */
#ifndef ORVIKCRYPTO_SQL_POSTGRES_RECORD_TRANSFORM_C_H
#define ORVIKCRYPTO_SQL_POSTGRES_RECORD_TRANSFORM_C_H

#include <stddef.h>

#ifdef __cplusplus
#define ORVIKCRYPTO_PG_NOEXCEPT noexcept
extern "C" {
#else
#define ORVIKCRYPTO_PG_NOEXCEPT
#endif

/*
 * What a function keeps of its key between the rows of one query
 * (sql/key_cache.h): orvikcrypto_key_cache_size bytes of memory the caller
 * owns, aligned as palloc aligns, made a cache by
 * orvikcrypto_key_cache_start and wiped by orvikcrypto_key_cache_wipe
 * before the memory goes.  Restart a wiped one before it is used again.
 */
/* NOLINTNEXTLINE(modernize-use-using): C reads this header too. */
typedef struct OrvikKeyCache OrvikKeyCache;
extern const size_t orvikcrypto_key_cache_size;
OrvikKeyCache *orvikcrypto_key_cache_start(void *memory) ORVIKCRYPTO_PG_NOEXCEPT;
void orvikcrypto_key_cache_wipe(OrvikKeyCache *cache) ORVIKCRYPTO_PG_NOEXCEPT;

/*
 * Writes the transform of input[0 .. length) under key[0 .. key_length) to
 * output[0 .. length) and returns 1; for an empty key (key_length 0) it
 * writes nothing and returns 0, which the caller must report.  With a
 * cache (or NULL for none), a key equal to the previous call's reuses its
 * keystream.  output must not overlap input.  It allocates nothing and
 * reports nothing, so the caller does every allocation before it and every
 * report after it.
 */
#if defined(__GNUC__) || defined(__clang__)
__attribute__((warn_unused_result))
#endif
int orvikcrypto_transform_record(OrvikKeyCache *cache, const unsigned char *input, size_t length,
                                  const unsigned char *key, size_t key_length,
                                  unsigned char *output) ORVIKCRYPTO_PG_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORVIKCRYPTO_SQL_POSTGRES_RECORD_TRANSFORM_C_H */
