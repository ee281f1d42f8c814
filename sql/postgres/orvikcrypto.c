// SPDX-License-Identifier: MIT
/*
 * orvikcrypto: the transform as PostgreSQL functions.
 *
 *   orvik_crypto(bytea, bytea)                 the text form: a zero byte is an error
 *   orvik_crypto_bytes(bytea, bytea)           the counted form: any bytes
 *   orvik_encrypt_text(text, bytea, text)      a text, in the named code page, to bytea
 *   orvik_decrypt_text(bytea, bytea, text)     bytea, read in the named code page, to text
 *
 * All are STRICT (orvikcrypto--*.sql), which keeps NULLs from ever reaching
 * this file.
 *
 * Only this file and code_page.c see PostgreSQL, and both are C.  Every
 * error is raised before the cipher (C++, record_transform_c.cpp) is
 * entered or after it has returned, so the longjmp behind ereport(ERROR)
 * never passes a C++ frame; and every allocation that can fail is made
 * before the cipher runs, for the same reason.
 *
 * A key that stays the same from row to row is scheduled once a query, not
 * once a row (kept_key below, sql/key_cache.h).
 */
#include "postgres.h"

#include <string.h>

#include "fmgr.h"
#include "utils/memutils.h"
#include "mb/pg_wchar.h"
#include "utils/builtins.h"

#include "code_page.h"
#include "record_transform_c.h"

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(orvik_crypto);
PG_FUNCTION_INFO_V1(orvik_crypto_bytes);
PG_FUNCTION_INFO_V1(orvik_encrypt_text);
PG_FUNCTION_INFO_V1(orvik_decrypt_text);

/*
 * The text export stops at the first zero byte and drops the rest without
 * a word; a column value has its length, so say what is there instead of
 * cutting it, and where such a value belongs.
 */
static void
refuse_zero_byte(const unsigned char *bytes, size_t length, const char *name)
{
    const unsigned char *zero = length != 0 ? memchr(bytes, 0, length) : NULL;

    if (zero != NULL)
        ereport(ERROR,
                (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                 errmsg("%s: the text holds a zero byte at offset %zu", name, (size_t) (zero - bytes)),
                 errdetail("A text that a host encrypted with crypto() never holds a zero byte."),
                 errhint("Data written with cryptoOrvik() goes through orvik_crypto_bytes, which takes any bytes; "
                         "but a zero byte does not come back from its round trip: it is encrypted to its "
                         "keystream byte, and that byte decrypts to itself.")));
}

/*
 * What a call keeps of its key for the next row of the same query: in
 * fn_extra, in the memory PostgreSQL gives the call site for this
 * (fn_mcxt), wiped by a reset callback when that memory goes: at the end of
 * the query, or for a PL/pgSQL simple expression at the end of the
 * transaction or DO block whose executor state holds it.  An error midway
 * deletes the memory too, and so runs the callback.
 */
typedef struct KeptKey
{
    MemoryContextCallback callback;
    OrvikKeyCache *cache;
    OrvikConversions conversions;   /* the text functions' lookups */
} KeptKey;

static void
wipe_kept_key(void *arg)
{
    KeptKey *kept = (KeptKey *) arg;

    orvikcrypto_key_cache_wipe(kept->cache);
    ereport(DEBUG1, (errmsg_internal("orvikcrypto: the key kept for this query and its keystream are wiped")));
}

static KeptKey *
kept_key(FunctionCallInfo fcinfo)
{
    FmgrInfo *flinfo = fcinfo->flinfo;
    KeptKey *kept = NULL;

    /* A call through DirectFunctionCall has no call site to keep it in. */
    if (flinfo == NULL)
        return NULL;
    if (flinfo->fn_extra != NULL)
        return (KeptKey *) flinfo->fn_extra;
    /* Only the small part is zeroed: the cache's kilobytes stay unwritten
     * until drawn, so a query of one row does not pay for them. */
    kept = MemoryContextAlloc(flinfo->fn_mcxt, MAXALIGN(sizeof(KeptKey)) + orvikcrypto_key_cache_size);
    memset(kept, 0, sizeof(KeptKey));
    kept->cache = orvikcrypto_key_cache_start((char *) kept + MAXALIGN(sizeof(KeptKey)));
    kept->conversions.context = flinfo->fn_mcxt;
    kept->callback.func = wipe_kept_key;
    kept->callback.arg = kept;
    MemoryContextRegisterResetCallback(flinfo->fn_mcxt, &kept->callback);
    flinfo->fn_extra = kept;
    return kept;
}

static OrvikConversions *
kept_conversions(FunctionCallInfo fcinfo)
{
    KeptKey *kept = kept_key(fcinfo);

    return kept != NULL ? &kept->conversions : NULL;
}

/*
 * Writes the transform of input[0 .. length) under the key in argument
 * key_argument to output.  The key is fetched here, after every other
 * allocation: a stored key may come back decompressed into a copy, and
 * from then on nothing can fail while that copy holds key bytes (an empty
 * key has none).  The kept key is a copy of the bytes that take part, made
 * by the cipher, so the decompressed one still goes right away.
 */
static void
transform_with_key(FunctionCallInfo fcinfo, int key_argument, const unsigned char *input, size_t length,
                   unsigned char *output, const char *name)
{
    KeptKey *kept = kept_key(fcinfo);
    OrvikKeyCache *cache = kept != NULL ? kept->cache : NULL;
    Pointer key_datum = DatumGetPointer(PG_GETARG_DATUM(key_argument));
    bytea *key = PG_GETARG_BYTEA_PP(key_argument);
    size_t key_length = VARSIZE_ANY_EXHDR(key);

    if (!orvikcrypto_transform_record(cache, input, length, (const unsigned char *) VARDATA_ANY(key), key_length,
                                      output))
        ereport(ERROR,
                (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                 errmsg("%s: the key is empty", name)));

    if ((Pointer) key != key_datum)
    {
        explicit_bzero(key, VARSIZE_ANY(key));
        pfree(key);
    }
}

static Datum
transform_arguments(FunctionCallInfo fcinfo, bool text_form, const char *name)
{
    bytea *input = PG_GETARG_BYTEA_PP(0);
    const unsigned char *input_bytes = (const unsigned char *) VARDATA_ANY(input);
    size_t length = VARSIZE_ANY_EXHDR(input);
    bytea *result = NULL;

    if (text_form)
        refuse_zero_byte(input_bytes, length, name);

    result = (bytea *) palloc(VARHDRSZ + length);
    SET_VARSIZE(result, VARHDRSZ + length);
    transform_with_key(fcinfo, 1, input_bytes, length, (unsigned char *) VARDATA(result), name);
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

Datum
orvik_encrypt_text(PG_FUNCTION_ARGS)
{
    static const char name[] = "orvik_encrypt_text";
    text *plain = PG_GETARG_TEXT_PP(0);
    int code_page = orvik_code_page(PG_GETARG_TEXT_PP(2), name, kept_conversions(fcinfo));
    int encoding = orvik_text_encoding(name);
    int length = 0;
    /* With nothing reserved, the bytes start where the block does, whichever it is. */
    bool reserved = false;
    /* A text never holds a zero byte, and no conversion makes one. */
    const char *bytes = orvik_convert(VARDATA_ANY(plain), (int) VARSIZE_ANY_EXHDR(plain), encoding, code_page, false,
                                      &length, name, "the text", NULL, kept_conversions(fcinfo), 0, &reserved);
    bytea *result = (bytea *) palloc(VARHDRSZ + (size_t) length);

    SET_VARSIZE(result, VARHDRSZ + length);
    transform_with_key(fcinfo, 1, (const unsigned char *) bytes, (size_t) length, (unsigned char *) VARDATA(result),
                       name);
    PG_RETURN_BYTEA_P(result);
}

Datum
orvik_decrypt_text(PG_FUNCTION_ARGS)
{
    static const char name[] = "orvik_decrypt_text";
    bytea *secret = PG_GETARG_BYTEA_PP(0);
    size_t length = VARSIZE_ANY_EXHDR(secret);
    int code_page = orvik_code_page(PG_GETARG_TEXT_PP(2), name, kept_conversions(fcinfo));
    int encoding = orvik_text_encoding(name);
    char *plain = NULL;
    char *converted = NULL;
    int converted_length = 0;
    bool reserved = false;

    refuse_zero_byte((const unsigned char *) VARDATA_ANY(secret), length, name);
    plain = palloc(length + 1);
    transform_with_key(fcinfo, 1, (const unsigned char *) VARDATA_ANY(secret), length, (unsigned char *) plain,
                       name);
    /* The key is gone; from here on an error costs nothing but the text. */
    converted = orvik_convert(plain, (int) length, code_page, encoding, true, &converted_length, name,
                              "the decrypted text",
                              "A wrong key, or a code page other than the one the text was written in, gives bytes "
                              "like these.",
                              kept_conversions(fcinfo), VARHDRSZ, &reserved);
    if (!reserved)
        PG_RETURN_TEXT_P(cstring_to_text_with_len(converted, converted_length));
    /* A block of its own, with room for the header before the text. */
    SET_VARSIZE(converted, VARHDRSZ + converted_length);
    PG_RETURN_TEXT_P((text *) converted);
}
