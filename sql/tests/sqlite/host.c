// SPDX-License-Identifier: MIT
/* A small C host of the SQLite extension: it loads orvikcrypto_sqlite.so
 * the way an application does, through sqlite3_load_extension() with the
 * default entry point, and passes every value and key as a bound parameter.
 *
 *   orvikcrypto_sqlite_host EXTENSION CASES.sql
 *
 * CASES.sql is the table of records that make_cases writes from the
 * reference model; every record goes through both functions, bound as BLOB
 * and as TEXT, and is read as a Windows-1252 text and written back.  A
 * bound key is kept from row to row of a statement and wiped when the
 * statement goes (SQLite's allocator is watched for it), and a text over
 * SQLite's length limit is too big. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#endif
#endif

static int failures = 0;
#define CHECK(cond, what)                                                            \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: %s: failed: %s\n", __FILE__, __LINE__, what, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

static char *read_file(const char *path) {
    FILE *file = fopen(path, "rb");
    char *text = NULL;
    long size;
    if (file == NULL || fseek(file, 0, SEEK_END) != 0 || (size = ftell(file)) < 0 || fseek(file, 0, SEEK_SET) != 0 ||
        (text = malloc((size_t)size + 1)) == NULL || fread(text, 1, (size_t)size, file) != (size_t)size) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(2);
    }
    text[size] = 0;
    fclose(file);
    return text;
}

/* The statement `sql`, prepared, with ?1 bound to the value and ?2 to the
 * key.  as_text binds the value as TEXT of its byte count (zero bytes
 * included), otherwise as a BLOB; a null pointer binds NULL. */
static sqlite3_stmt *bound(sqlite3 *db, const char *sql, const void *value, int length, int as_text,
                           const void *key, int key_length) {
    sqlite3_stmt *statement = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, NULL) != SQLITE_OK) {
        fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        exit(2);
    }
    /* A zero-length BLOB needs a non-null pointer, or it binds NULL. */
    if (value == NULL) {
        sqlite3_bind_null(statement, 1);
    } else if (as_text) {
        sqlite3_bind_text(statement, 1, value, length, SQLITE_STATIC);
    } else {
        sqlite3_bind_blob(statement, 1, value, length, SQLITE_STATIC);
    }
    if (key == NULL) {
        sqlite3_bind_null(statement, 2);
    } else {
        sqlite3_bind_blob(statement, 2, key, key_length, SQLITE_STATIC);
    }
    return statement;
}

/* SELECT function(value, key), bound as bound() binds. */
static sqlite3_stmt *call_of(sqlite3 *db, const char *function, const void *value, int length, int as_text,
                             const void *key, int key_length) {
    char sql[80];
    snprintf(sql, sizeof sql, "SELECT %s(?1, ?2)", function);
    return bound(db, sql, value, length, as_text, key, key_length);
}

/* Whether the statement's one row is a BLOB of exactly `expected`; the
 * statement is finalized. */
static int steps_to_blob(sqlite3_stmt *statement, const void *expected, int expected_length) {
    int ok = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_BLOB &&
             sqlite3_column_bytes(statement, 0) == expected_length &&
             (expected_length == 0 || memcmp(sqlite3_column_blob(statement, 0), expected, (size_t)expected_length) == 0);
    sqlite3_finalize(statement);
    return ok;
}

/* Whether SELECT function(value, key) gives exactly `expected`. */
static int gives(sqlite3 *db, const char *function, const void *value, int length, int as_text, const void *key,
                 int key_length, const void *expected, int expected_length) {
    return steps_to_blob(call_of(db, function, value, length, as_text, key, key_length), expected, expected_length);
}

/* orvik_decrypt_text(value, key, 'WIN1252') of a BLOB: the step's result
 * code; on SQLITE_ROW, *text is the TEXT (a copy, to free) and *length its
 * byte count. */
static int decrypt_text(sqlite3 *db, const void *value, int length, const void *key, int key_length, char **text,
                        int *text_length) {
    sqlite3_stmt *statement =
        bound(db, "SELECT orvik_decrypt_text(?1, ?2, 'WIN1252')", value, length, 0, key, key_length);
    int rc;
    *text = NULL;
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_TEXT) {
        *text_length = sqlite3_column_bytes(statement, 0);
        *text = malloc((size_t)*text_length + 1);
        memcpy(*text, sqlite3_column_text(statement, 0), (size_t)*text_length + 1);
    }
    sqlite3_finalize(statement);
    return rc;
}

/* Whether orvik_encrypt_text(text, key, 'WIN1252'), text bound as TEXT,
 * gives exactly `expected`. */
static int encrypts_text(sqlite3 *db, const char *text, int length, const void *key, int key_length,
                         const void *expected, int expected_length) {
    return steps_to_blob(bound(db, "SELECT orvik_encrypt_text(?1, ?2, 'WIN1252')", text, length, 1, key, key_length),
                         expected, expected_length);
}

/* Whether SELECT function(value, key) fails with a message holding `part`. */
static int fails_with(sqlite3 *db, const char *function, const void *value, int length, int as_text, const void *key,
                      int key_length, const char *part) {
    sqlite3_stmt *statement = call_of(db, function, value, length, as_text, key, key_length);
    int ok = sqlite3_step(statement) == SQLITE_ERROR && strstr(sqlite3_errmsg(db), part) != NULL;
    if (!ok) fprintf(stderr, "%s: message was '%s'\n", function, sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return ok;
}

static int gives_null(sqlite3 *db, const char *function, const void *value, const void *key) {
    sqlite3_stmt *statement = call_of(db, function, value, value ? 1 : 0, 0, key, key ? 1 : 0);
    int ok = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_NULL;
    sqlite3_finalize(statement);
    return ok;
}

/* A row's BLOB column as a copy to free (a zero-length one is a null
 * pointer in SQLite's hands); *length its byte count. */
static unsigned char *column_copy(sqlite3_stmt *statement, int column, int *length) {
    unsigned char *copy;
    *length = sqlite3_column_bytes(statement, column);
    copy = malloc((size_t)*length + 1);
    if (*length) memcpy(copy, sqlite3_column_blob(statement, column), (size_t)*length);
    return copy;
}

/* The record's key, plain and expected bytes, as copies. */
static void record_named(sqlite3 *db, const char *name, unsigned char **key, int *key_length, unsigned char **plain,
                         int *length, unsigned char **expected, int *expected_length) {
    sqlite3_stmt *statement = NULL;
    sqlite3_prepare_v2(db, "SELECT key, plain, expected FROM records WHERE name = ?1", -1, &statement, NULL);
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        fprintf(stderr, "no record named %s\n", name);
        exit(2);
    }
    *key = column_copy(statement, 0, key_length);
    *plain = column_copy(statement, 1, length);
    *expected = column_copy(statement, 2, expected_length);
    sqlite3_finalize(statement);
}

/* A bound KEY is a constant of the statement, so the functions keep it from
 * row to row (auxdata).  Over one key's records, growing, then shrinking,
 * every row must get its own call's bytes; then the statement is rebound
 * to another key, the same one byte shorter, and back. */
static void check_kept_key(sqlite3 *db) {
    static const char sql[] =
        "SELECT count(*), total(orvik_crypto_bytes(plain, ?1) IS NOT expected) + total(orvik_crypto(plain, ?1) IS NOT "
        "expected) FROM (SELECT plain, expected FROM records, (SELECT 1 AS pass UNION ALL SELECT 2) WHERE key = ?1 "
        "ORDER BY pass, CASE pass WHEN 1 THEN length(plain) ELSE -length(plain) END)";
    static const struct {
        const char *record;
        int rows;
    } keys[] = {{"one key, 24-byte record", 16}, {"one key, shortened by a byte", 2}, {"one key, 1-byte record", 16}};
    sqlite3_stmt *statement = NULL;
    size_t n;
    sqlite3_prepare_v2(db, sql, -1, &statement, NULL);
    for (n = 0; n < sizeof keys / sizeof keys[0]; ++n) {
        unsigned char *key, *plain, *expected;
        int key_length, length, expected_length;
        record_named(db, keys[n].record, &key, &key_length, &plain, &length, &expected, &expected_length);
        sqlite3_reset(statement);
        sqlite3_bind_blob(statement, 1, key, key_length, SQLITE_TRANSIENT);
        CHECK(sqlite3_step(statement) == SQLITE_ROW, keys[n].record);
        CHECK(sqlite3_column_int(statement, 0) == keys[n].rows, keys[n].record);
        CHECK(sqlite3_column_double(statement, 1) == 0.0, keys[n].record);
        free(key);
        free(plain);
        free(expected);
    }
    sqlite3_finalize(statement);
}

/* A decrypted text over SQLite's length limit is too big, not out of
 * memory; one at the limit converts.  Each é is one byte in Windows-1252
 * and two in UTF-8, so 500 of them make a text of 1000 bytes. */
static void check_length_limit(sqlite3 *db) {
    static const char key[] = "k3y";
    int count;
    for (count = 500; count <= 501; ++count) {
        char text[2 * 501];
        sqlite3_stmt *statement;
        unsigned char *secret;
        int secret_length, i, rc;
        for (i = 0; i < count; ++i) memcpy(text + 2 * i, "\xc3\xa9", 2);
        statement = bound(db, "SELECT orvik_encrypt_text(?1, ?2, 'WIN1252')", text, 2 * count, 1, key, 3);
        CHECK(sqlite3_step(statement) == SQLITE_ROW, "encrypt before the limit is lowered");
        secret = column_copy(statement, 0, &secret_length);
        sqlite3_finalize(statement);
        CHECK(secret_length == count, "a byte a character in Windows-1252");

        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000);
        statement = bound(db, "SELECT orvik_decrypt_text(?1, ?2, 'WIN1252')", secret, secret_length, 0, key, 3);
        rc = sqlite3_step(statement);
        if (count == 500) {
            CHECK(rc == SQLITE_ROW && sqlite3_column_bytes(statement, 0) == 1000 &&
                      memcmp(sqlite3_column_text(statement, 0), text, 1000) == 0,
                  "a text at the length limit");
        } else {
            CHECK(rc == SQLITE_TOOBIG && sqlite3_errcode(db) == SQLITE_TOOBIG, "a text over the length limit");
        }
        sqlite3_finalize(statement);
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000000000);
        free(secret);
    }
}

/* SQLite's allocator, wrapped: while `watched` is set, every block it
 * hands out is listed, and every block handed back is searched, before it
 * goes, for the keystream of the kept key. */
static sqlite3_mem_methods sqlite_memory;
static int watched;
static void **live;
static size_t live_count, live_room;
static const unsigned char *marker;
static size_t marker_length;
static int freed_with_marker;

static int holds_marker(const void *block) {
    size_t size = (size_t)sqlite_memory.xSize((void *)block), at;
    int found = 0;
    /* Searched in a copy: a block's bytes that nobody wrote yet are read
     * too, and under memcheck the copy alone is marked as written, so that
     * the block itself stays as memcheck sees it. */
    unsigned char *copy = malloc(size ? size : 1);
    memcpy(copy, block, size);
#ifdef VALGRIND_MAKE_MEM_DEFINED
    VALGRIND_MAKE_MEM_DEFINED(copy, size);
#endif
    for (at = 0; !found && at + marker_length <= size; ++at) found = memcmp(copy + at, marker, marker_length) == 0;
    free(copy);
    return found;
}

static void *watched_malloc(int size) {
    void *block = sqlite_memory.xMalloc(size);
    if (block != NULL && watched) {
        if (live_count == live_room) {
            live_room = live_room ? 2 * live_room : 256;
            live = realloc(live, live_room * sizeof *live);
        }
        live[live_count++] = block;
    }
    return block;
}

static void forget(void *block) {
    size_t n;
    for (n = 0; n < live_count; ++n) {
        if (live[n] == block) {
            live[n] = live[--live_count];
            return;
        }
    }
}

static void watched_free(void *block) {
    if (block != NULL && watched) {
        if (holds_marker(block)) ++freed_with_marker;
        forget(block);
    }
    sqlite_memory.xFree(block);
}

static void *watched_realloc(void *block, int size) {
    void *moved;
    if (block != NULL && watched && holds_marker(block)) ++freed_with_marker;
    moved = sqlite_memory.xRealloc(block, size);
    if (watched && moved != NULL) {
        forget(block);
        if (live_count == live_room) {
            live_room = live_room ? 2 * live_room : 256;
            live = realloc(live, live_room * sizeof *live);
        }
        live[live_count++] = moved;
    }
    return moved;
}

static size_t live_with_marker(void) {
    size_t n, found = 0;
    for (n = 0; n < live_count; ++n) found += (size_t)holds_marker(live[n]);
    return found;
}

static void watch_sqlite_memory(void) {
    static sqlite3_mem_methods methods;
    sqlite3_config(SQLITE_CONFIG_GETMALLOC, &sqlite_memory);
    methods = sqlite_memory;
    methods.xMalloc = watched_malloc;
    methods.xFree = watched_free;
    methods.xRealloc = watched_realloc;
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK) {
        fprintf(stderr, "cannot wrap SQLite's allocator\n");
        exit(2);
    }
}

/* The kept key and its keystream live in SQLite's memory while the
 * statement runs, and are wiped before it goes: at finalize, no block
 * handed back, and none left, holds the keystream.  In a database of its
 * own, with none of the records in its pages, and the value and key bound
 * from this host's memory, nothing else of SQLite's holds those bytes.
 * keystream is the key's first `length` keystream bytes, from the model's
 * record. */
static void check_kept_key_wiped(const char *extension, const unsigned char *key, int key_length,
                                 const unsigned char *value, int length, const unsigned char *keystream) {
    sqlite3 *db = NULL;
    sqlite3_stmt *statement = NULL;
    char *error = NULL;
    int run;
    sqlite3_open(":memory:", &db);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, NULL);
    if (sqlite3_load_extension(db, extension, NULL, &error) != SQLITE_OK) {
        fprintf(stderr, "cannot load %s: %s\n", extension, error ? error : "?");
        exit(1);
    }
    marker = keystream;
    marker_length = 32;
    /* The value comes from the rows: a call of constants alone would run
     * once, before the first row. */
    sqlite3_exec(db, "CREATE TABLE rows (n); INSERT INTO rows VALUES (1), (1), (1), (1)", NULL, NULL, NULL);
    sqlite3_prepare_v2(db, "SELECT orvik_crypto_bytes(substr(?2, n), ?1) FROM rows", -1, &statement, NULL);
    sqlite3_bind_blob(statement, 1, key, key_length, SQLITE_STATIC);
    sqlite3_bind_blob(statement, 2, value, length, SQLITE_STATIC);
    watched = 1;
    /* The statement goes when it has run to its end, and when it is
     * finalized before that. */
    for (run = 0; run < 2; ++run) {
        sqlite3_reset(statement);
        /* The first call marks the key, the second keeps it, the third
         * draws its keystream. */
        CHECK(sqlite3_step(statement) == SQLITE_ROW && sqlite3_step(statement) == SQLITE_ROW &&
                  sqlite3_step(statement) == SQLITE_ROW,
              "three rows");
        CHECK(live_with_marker() == 1, "the kept keystream is in SQLite's memory while the statement runs");
        if (run == 0) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
            }
        } else {
            sqlite3_finalize(statement);
        }
        CHECK(freed_with_marker == 0, "the kept keystream is wiped before its memory goes back");
        CHECK(live_with_marker() == 0, "nothing of SQLite's holds the keystream after the statement");
    }
    watched = 0;
    free(live);
    live = NULL;
    live_count = live_room = 0;
    sqlite3_close(db);
}

int main(int argc, char **argv) {
    sqlite3 *db = NULL;
    sqlite3_stmt *records = NULL;
    char *error = NULL;
    char *cases;
    int count = 0;
    if (argc != 3) {
        fprintf(stderr, "usage: %s EXTENSION CASES.sql\n", argv[0]);
        return 2;
    }
    watch_sqlite_memory();
    if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, NULL) != SQLITE_OK) {
        fprintf(stderr, "cannot open a database\n");
        return 2;
    }
    /* No entry point given: SQLite derives it from the file name. */
    if (sqlite3_load_extension(db, argv[1], NULL, &error) != SQLITE_OK) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], error ? error : "?");
        return 1;
    }
    cases = read_file(argv[2]);
    if (sqlite3_exec(db, cases, NULL, NULL, &error) != SQLITE_OK) {
        fprintf(stderr, "cannot load the records: %s\n", error ? error : "?");
        return 2;
    }
    free(cases);

    sqlite3_prepare_v2(db, "SELECT name, key, plain, expected, text_form FROM records", -1, &records, NULL);
    while (sqlite3_step(records) == SQLITE_ROW) {
        const char *name = (const char *)sqlite3_column_text(records, 0);
        /* Copies: the pointers of a row last only until the next step, and
         * a zero-length BLOB comes back as a null pointer. */
        int key_length = sqlite3_column_bytes(records, 1);
        int length = sqlite3_column_bytes(records, 2);
        int expected_length = sqlite3_column_bytes(records, 3);
        int text_form = sqlite3_column_int(records, 4);
        unsigned char *key = malloc((size_t)key_length + 1);
        unsigned char *plain = malloc((size_t)length + 1);
        unsigned char *expected = malloc((size_t)expected_length + 1);
        if (key_length) memcpy(key, sqlite3_column_blob(records, 1), (size_t)key_length);
        if (length) memcpy(plain, sqlite3_column_blob(records, 2), (size_t)length);
        if (expected_length) memcpy(expected, sqlite3_column_blob(records, 3), (size_t)expected_length);
        ++count;

        CHECK(gives(db, "orvik_crypto_bytes", plain, length, 0, key, key_length, expected, expected_length), name);
        CHECK(gives(db, "orvik_crypto_bytes", plain, length, 1, key, key_length, expected, expected_length), name);
        if (text_form) {
            CHECK(gives(db, "orvik_crypto", plain, length, 0, key, key_length, expected, expected_length), name);
            CHECK(gives(db, "orvik_crypto", plain, length, 1, key, key_length, expected, expected_length), name);
            CHECK(gives(db, "orvik_crypto", expected, expected_length, 0, key, key_length, plain, length), name);
        } else {
            /* The zero byte is reported whether X comes as TEXT or BLOB. */
            CHECK(fails_with(db, "orvik_crypto", plain, length, 1, key, key_length, "zero byte at offset"), name);
            CHECK(fails_with(db, "orvik_crypto", plain, length, 0, key, key_length, "zero byte at offset"), name);
        }
        {
            /* Every record read as a Windows-1252 text: a TEXT that goes
             * back to the same bytes, or, where a byte is none of its
             * characters or zero, an error; under memcheck, every byte of
             * the records through the conversions.  The one text of
             * Windows-1252's upper half is checked against its UTF-8 form. */
            static const char grusse[] = "Gr\xc3\xbc\xc3\x9f" "e, 5 \xe2\x82\xac";
            char *text = NULL;
            int text_length = 0;
            int rc = decrypt_text(db, expected, expected_length, key, key_length, &text, &text_length);
            if (text != NULL) {
                CHECK(encrypts_text(db, text, text_length, key, key_length, expected, expected_length), name);
                if (strcmp(name, "Windows-1252 text") == 0) {
                    CHECK(text_length == (int)sizeof grusse - 1 && memcmp(text, grusse, sizeof grusse - 1) == 0, name);
                }
            } else {
                CHECK(rc == SQLITE_ERROR && (strstr(sqlite3_errmsg(db), "no character of code page WIN1252") != NULL ||
                                             strstr(sqlite3_errmsg(db), "zero byte at offset") != NULL),
                      name);
                CHECK(strcmp(name, "Windows-1252 text") != 0, name);
            }
            free(text);
        }
        free(key);
        free(plain);
        free(expected);
    }
    sqlite3_finalize(records);
    CHECK(count > 0, "the records were read");

    CHECK(fails_with(db, "orvik_crypto", "abc", 3, 0, "", 0, "the key is empty"), "empty key");
    CHECK(fails_with(db, "orvik_crypto_bytes", "abc", 3, 0, "", 0, "the key is empty"), "empty key");
    CHECK(fails_with(db, "orvik_crypto", "ab\0c", 4, 1, "k", 1, "zero byte at offset 2"), "zero byte");
    CHECK(gives_null(db, "orvik_crypto", NULL, "k"), "NULL text");
    CHECK(gives_null(db, "orvik_crypto", "a", NULL), "NULL key");
    CHECK(gives_null(db, "orvik_crypto_bytes", NULL, "k"), "NULL bytes");
    CHECK(gives_null(db, "orvik_crypto_bytes", "a", NULL), "NULL key");

    check_kept_key(db);
    check_length_limit(db);
    {
        /* 32 bytes of the kept key's keystream, from the model's record:
         * where a byte comes out changed, its keystream byte is the two
         * bytes' exclusive or (an unchanged one met a keystream byte equal
         * to it or zero, so the first run of 32 changed bytes is taken). */
        unsigned char *key, *plain, *expected, keystream[200];
        int key_length, length, expected_length, at, start = 0;
        record_named(db, "one key, 200-byte record", &key, &key_length, &plain, &length, &expected, &expected_length);
        for (at = 0; at < 200 && at - start < 32; ++at) {
            keystream[at] = (unsigned char)(expected[at] ^ plain[at]);
            if (keystream[at] == 0 || expected[at] == plain[at]) start = at + 1;
        }
        CHECK(at - start == 32, "32 changed bytes in a row");
        sqlite3_close(db);
        check_kept_key_wiped(argv[1], key, key_length, plain, length, keystream + start);
        free(key);
        free(plain);
        free(expected);
    }
    if (failures) {
        fprintf(stderr, "sqlite host: %d checks failed\n", failures);
        return 1;
    }
    printf("sqlite host: %d records agree with the reference model through bound parameters\n", count);
    return 0;
}
