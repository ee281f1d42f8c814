// SPDX-License-Identifier: MIT
/* sql_sqlite_bench: what the orvikcrypto functions cost SQLite per row.
 *
 *   sql_sqlite_bench MODULE [ROUNDS [BEFORE_MODULE]]      (default 7 rounds)
 *
 * An in-memory table of 1,000,000 24-byte records, each with a 16-byte key
 * of its own beside it, is read by
 *     SELECT sum(length(substr(v, 1))) FROM t
 * a built-in function that reads each value and builds a new one, the
 * floor for any function of this shape, and by the same aggregate over
 *     orvik_crypto_bytes(v, ?1), orvik_crypto(v, ?1),
 *     orvik_decrypt_text(v, ?1, 'WIN1252')
 * with one key for every row, bound as a parameter, and over
 * orvik_crypto_bytes(v, k), the key changing every row.  With
 * BEFORE_MODULE (an earlier revision's module, bench/sql_sqlite.sh builds
 * it), a second connection holding the same table runs one key and the
 * changing key through it too: a key that changes every row must cost no more than it
 * did.
 *
 * The machine is assumed shared and noisy: every query runs in turn in
 * every round, each round's ratios are taken within the round, and the
 * medians over the rounds are reported with their spread. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "round_times.h"

static const char key[] = "sixteen byte key";

static sqlite3 *opened(const char *module) {
    sqlite3 *db = NULL;
    char *error = NULL;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, NULL) != SQLITE_OK ||
        sqlite3_load_extension(db, module, NULL, &error) != SQLITE_OK) {
        fprintf(stderr, "sql_sqlite_bench: cannot load %s: %s\n", module, error ? error : sqlite3_errmsg(db));
        exit(1);
    }
    /* The records: 24 digits each, written through the function, so that
     * reading them back is a real decryption; and a key of each row's own. */
    if (sqlite3_exec(db,
                     "CREATE TABLE t (v BLOB, k BLOB);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                     "INSERT INTO t SELECT orvik_crypto(CAST(printf('%024d', i * 7919) AS BLOB), 'sixteen byte key'), "
                     "CAST(printf('key %012d', i) AS BLOB) FROM n;",
                     NULL, NULL, &error) != SQLITE_OK) {
        fprintf(stderr, "sql_sqlite_bench: cannot make the table: %s\n", error);
        exit(1);
    }
    return db;
}

/* The query's one value, run once with the key bound to ?1; its time in
 * *seconds. */
static sqlite3_int64 run(sqlite3 *db, const char *sql, double *seconds) {
    sqlite3_stmt *statement = NULL;
    sqlite3_int64 value;
    double start = seconds_now();
    if (sqlite3_prepare_v2(db, sql, -1, &statement, NULL) != SQLITE_OK) {
        fprintf(stderr, "sql_sqlite_bench: %s: %s\n", sql, sqlite3_errmsg(db));
        exit(1);
    }
    if (sqlite3_bind_parameter_count(statement) > 0) sqlite3_bind_blob(statement, 1, key, sizeof key - 1, SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        fprintf(stderr, "sql_sqlite_bench: %s: %s\n", sql, sqlite3_errmsg(db));
        exit(1);
    }
    value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (seconds) *seconds = seconds_now() - start;
    return value;
}

enum {
    floor_query,
    crypto_bytes,
    crypto_bytes_before,
    crypto,
    decrypt_text,
    key_per_row,
    key_per_row_before,
    queries,
    most_rounds = 101
};

static const struct {
    const char *name;
    const char *sql;
} query[queries] = {
    {"substr(v, 1) (the floor)", "SELECT sum(length(substr(v, 1))) FROM t"},
    {"orvik_crypto_bytes, one key", "SELECT sum(length(orvik_crypto_bytes(v, ?1))) FROM t"},
    {"the same before the kept key", "SELECT sum(length(orvik_crypto_bytes(v, ?1))) FROM t"},
    {"orvik_crypto, one key", "SELECT sum(length(orvik_crypto(v, ?1))) FROM t"},
    {"orvik_decrypt_text WIN1252, one key", "SELECT sum(length(orvik_decrypt_text(v, ?1, 'WIN1252'))) FROM t"},
    {"orvik_crypto_bytes, a key per row", "SELECT sum(length(orvik_crypto_bytes(v, k))) FROM t"},
    {"the same before the kept key", "SELECT sum(length(orvik_crypto_bytes(v, k))) FROM t"},
};

/* The queries the earlier module's connection runs. */
static int through_before(int q) { return q == crypto_bytes_before || q == key_per_row_before; }

int main(int argc, char **argv) {
    int rounds = argc > 2 ? atoi(argv[2]) : 7, round, q;
    sqlite3 *db, *before = NULL;
    static double times[queries][most_rounds], ratio[queries][most_rounds];
    if (argc < 2) {
        fprintf(stderr, "usage: sql_sqlite_bench MODULE [ROUNDS [BEFORE_MODULE]]\n");
        return 2;
    }
    if (rounds < 1) rounds = 1;
    if (rounds > most_rounds) rounds = most_rounds;
    db = opened(argv[1]);
    if (argc > 3) before = opened(argv[3]);

    /* A figure for a function that gives wrong bytes is worth nothing:
     * every record must decrypt to its digits. */
    if (run(db, "SELECT count(*) FROM t WHERE orvik_decrypt_text(v, ?1, 'WIN1252') GLOB '[0-9]*' "
                "AND length(orvik_decrypt_text(v, ?1, 'WIN1252')) = 24",
            NULL) != 1000000) {
        fprintf(stderr, "sql_sqlite_bench: not every record decrypts to its text\n");
        return 1;
    }
    for (q = 0; q < queries; ++q) {
        if (!through_before(q)) run(db, query[q].sql, NULL);
        else if (before) run(before, query[q].sql, NULL);
    }
    for (round = 0; round < rounds; ++round) {
        for (q = 0; q < queries; ++q) {
            if (!through_before(q)) run(db, query[q].sql, &times[q][round]);
            else if (before) run(before, query[q].sql, &times[q][round]);
        }
        for (q = 0; q < queries; ++q) ratio[q][round] = times[q][round] / times[floor_query][round];
        ratio[key_per_row_before][round] = before ? times[key_per_row][round] / times[key_per_row_before][round] : 0;
    }

    printf("%d rounds, 1,000,000 rows of 24-byte records; medians (min-max over the rounds); the ratio is to\n"
           "the floor in the same round (for the key per row before the kept key: the key per row now against it):\n\n",
           rounds);
    printf("| query | time | ratio | own cost per row over the floor's |\n");
    printf("| --- | ---: | ---: | ---: |\n");
    for (q = 0; q < queries; ++q) {
        double m[3], lo[3], hi[3], own[most_rounds];
        if (through_before(q) && !before) continue;
        for (round = 0; round < rounds; ++round) own[round] = (times[q][round] - times[floor_query][round]) / 1e6 * 1e9;
        spread(times[q], rounds, &m[0], &lo[0], &hi[0]);
        spread(ratio[q], rounds, &m[1], &lo[1], &hi[1]);
        spread(own, rounds, &m[2], &lo[2], &hi[2]);
        printf("| %s | %.0f ms (%.0f-%.0f) | %.2f (%.2f-%.2f) | %.0f ns (%.0f-%.0f) |\n", query[q].name, m[0] * 1e3,
               lo[0] * 1e3, hi[0] * 1e3, m[1], lo[1], hi[1], m[2], lo[2], hi[2]);
    }
    sqlite3_close(db);
    if (before) sqlite3_close(before);
    return 0;
}
