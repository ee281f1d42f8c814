// SPDX-License-Identifier: MIT
/*
 * Texts between the database and the hosts' code page, for the text
 * functions of orvikcrypto.c.  Hosts keep their texts in a Windows code
 * page; the database keeps its text in the server encoding or, in a
 * SQL_ASCII database, which keeps none, in whatever the client sent.
 *
 * Every function here raises its errors with ereport(ERROR), naming the SQL
 * function (`function`) it works for; none of them is called while a C++
 * frame is on the stack.
 */
#ifndef ORVIKCRYPTO_SQL_POSTGRES_CODE_PAGE_H
#define ORVIKCRYPTO_SQL_POSTGRES_CODE_PAGE_H

#include "postgres.h"

#include "fmgr.h"

/* PostgreSQL loads modules with RTLD_GLOBAL: names that only this module
 * uses stay out of the process's symbol table. */
#define ORVIK_INTERNAL __attribute__((visibility("hidden")))

/*
 * The encoding that a code page name (a PostgreSQL encoding name or alias,
 * "WIN1252", "win1251", "SJIS", "UTF8") stands for.  SQL_ASCII is refused:
 * it says nothing of what a byte means.  With kept (or NULL), a name equal
 * to the last one is not looked up again.
 */
/*
 * What a call site of a text function keeps between the rows of one query
 * (in fn_extra, beside the kept key): the last code page name and what it
 * stood for, and the conversion functions looked up, so that a row pays
 * for neither lookup again.  Zeroed memory is an empty one.  It holds no
 * secret: names of encodings and functions.
 */
typedef struct OrvikConversions
{
    MemoryContext context;          /* where the looked-up functions live */
    int name_length;                /* 0: no name kept */
    char name[NAMEDATALEN];
    int code_page;
    struct
    {
        int from;
        int to;
        bool found;
        FmgrInfo function;
    } steps[2];
    int next_step;                  /* the slot a third pair takes */
} OrvikConversions;

ORVIK_INTERNAL int orvik_code_page(const text *name, const char *function, OrvikConversions *kept);

/*
 * The encoding of this session's text values: the server encoding, or, in a
 * SQL_ASCII database, the client encoding, since the server stored what the
 * client sent as it came.  An error where both are SQL_ASCII.
 */
ORVIK_INTERNAL int orvik_text_encoding(const char *function);

/*
 * Converts bytes[0 .. length) from encoding `from` to encoding `to`, through
 * UTF-8 where neither is UTF-8 (PostgreSQL has no direct conversion between
 * most pairs, LATIN1 and WIN1252 among them).  Returns the converted bytes
 * (*converted_length of them), which are `bytes` itself where from is to:
 * then they are only checked, also that each has a Unicode character.
 * Otherwise the result is a new palloc'd block whose first `reserve` bytes
 * are left free, for the caller to make it a varlena without a copy, and
 * *reserved says which of the two it is (the converted bytes start
 * `reserve` bytes in only where it is true).  The
 * input must hold no zero byte, and so the result holds none.
 *
 * One side is the code page, the other the text encoding; from_code_page
 * says which is which, for the messages.  The errors say where it stopped,
 * never the bytes or the character there, which are the secret's:
 *   - a byte sequence that is no character of `from` (`source` is not text
 *     in it), by the offset it starts at, SQLSTATE 22021, with source_hint
 *     when that is not NULL;
 *   - a character that `to` cannot hold, by its place (counted from 1) in
 *     `source`, SQLSTATE 22P05.
 */
ORVIK_INTERNAL char *orvik_convert(const char *bytes, int length, int from, int to, bool from_code_page,
                                   int *converted_length, const char *function, const char *source,
                                   const char *source_hint, OrvikConversions *kept, int reserve, bool *reserved);

#endif /* ORVIKCRYPTO_SQL_POSTGRES_CODE_PAGE_H */
