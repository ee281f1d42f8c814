// SPDX-License-Identifier: MIT
/*
 * The cipher as the PostgreSQL glue (orvikcrypto.c) sees it: one plain C
 * function, defined in C++ (record_transform_c.cpp) and declared here with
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
 * Writes the transform of input[0 .. length) under key[0 .. key_length) to
 * output[0 .. length) and returns 1; for an empty key (key_length 0) it
 * writes nothing and returns 0, which the caller must report.  output must
 * not overlap input.  It allocates nothing and reports nothing, so the
 * caller does every allocation before it and every report after it.
 */
#if defined(__GNUC__) || defined(__clang__)
__attribute__((warn_unused_result))
#endif
int orvikcrypto_transform_record(const unsigned char *input, size_t length, const unsigned char *key,
                                  size_t key_length, unsigned char *output) ORVIKCRYPTO_PG_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORVIKCRYPTO_SQL_POSTGRES_RECORD_TRANSFORM_C_H */
