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
 * output[0 .. length).  key_length must be at least 1; output must not
 * overlap input.  It allocates nothing, reports nothing and cannot fail, so
 * the caller does every check and every allocation before it.
 */
void orvikcrypto_transform_record(const unsigned char *input, size_t length, const unsigned char *key,
                                  size_t key_length, unsigned char *output) ORVIKCRYPTO_PG_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORVIKCRYPTO_SQL_POSTGRES_RECORD_TRANSFORM_C_H */
