// SPDX-License-Identifier: MIT
/*
 * orvikcrypto: the transform as two PostgreSQL functions.
 *
 *   orvik_crypto(bytea, bytea)        the text form: a zero byte is an error
 *   orvik_crypto_bytes(bytea, bytea)  the counted form: any bytes
 *
 * Both are IMMUTABLE STRICT PARALLEL SAFE (orvikcrypto--1.0.sql): STRICT
 * keeps NULLs from ever reaching this file.
 *
 * This is the only file that sees PostgreSQL, and it is C.  Every error is
 * raised here, before the cipher (C++, record_transform_c.cpp) is entered
 * or after it has returned, so the longjmp behind ereport(ERROR) never
 * passes a C++ frame; and every allocation that can fail is made before
 * the cipher runs, for the same reason.
 */
#include "postgres.h"

#include <string.h>

#include "fmgr.h"

#include "record_transform_c.h"

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(orvik_crypto);
PG_FUNCTION_INFO_V1(orvik_crypto_bytes);

static Datum transform_arguments(FunctionCallInfo fcinfo, bool text_form, const char *name)
{
    bytea *input = PG_GETARG_BYTEA_PP(0);
    const unsigned char *input_bytes = (const unsigned char *) VARDATA_ANY(input);
    size_t length = VARSIZE_ANY_EXHDR(input);
    Pointer key_datum = DatumGetPointer(PG_GETARG_DATUM(1));
    bytea *key;
    size_t key_length;
    bytea *result;

    if (text_form && length != 0)
    {
        /*
         * The text export stops at the first zero byte and drops the rest
         * without a word; a column value has its length, so say what is
         * there instead of cutting it.
         */
        const unsigned char *zero = memchr(input_bytes, 0, length);

        if (zero != NULL)
            ereport(ERROR,
                    (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                     errmsg("%s: the text holds a zero byte at offset %zu", name,
                            (size_t) (zero - input_bytes)),
                     errhint("orvik_crypto_bytes takes any bytes.")));
    }

    result = (bytea *) palloc(VARHDRSZ + length);
    SET_VARSIZE(result, VARHDRSZ + length);

    /*
     * The key last: a stored key may come back decompressed into a copy,
     * and from here on nothing can fail while that copy holds key bytes
     * (an empty key has none).
     */
    key = PG_GETARG_BYTEA_PP(1);
    key_length = VARSIZE_ANY_EXHDR(key);
    if (!orvikcrypto_transform_record(input_bytes, length, (const unsigned char *) VARDATA_ANY(key), key_length,
                                      (unsigned char *) VARDATA(result)))
        ereport(ERROR,
                (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                 errmsg("%s: the key is empty", name)));

    if ((Pointer) key != key_datum)
    {
        explicit_bzero(key, VARSIZE_ANY(key));
        pfree(key);
    }
    PG_RETURN_BYTEA_P(result);
}

Datum
orvik_crypto(PG_FUNCTION_ARGS)
{
    return transform_arguments(fcinfo, true, "orvik_crypto");
}

Datum
orvik_crypto_bytes(PG_FUNCTION_ARGS)
{
    return transform_arguments(fcinfo, false, "orvik_crypto_bytes");
}
