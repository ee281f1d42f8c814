// SPDX-License-Identifier: MIT
/* A small C host of the SQLite extension: it loads orvikcrypto_sqlite.so
 * the way an application does, through sqlite3_load_extension() with the
 * default entry point, and passes every value and key as a bound parameter.
 *
 *   orvikcrypto_sqlite_host EXTENSION CASES.sql
 *
 * CASES.sql is the table of records that make_cases writes from the
 * reference model; every record goes through both functions, bound as BLOB
 * and as TEXT, and is read as a Windows-1252 text and written back. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

    sqlite3_close(db);
    if (failures) {
        fprintf(stderr, "sqlite host: %d checks failed\n", failures);
        return 1;
    }
    printf("sqlite host: %d records agree with the reference model through bound parameters\n", count);
    return 0;
}
