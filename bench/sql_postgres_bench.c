// SPDX-License-Identifier: MIT
/* sql_postgres_bench: what the orvikcrypto functions cost PostgreSQL per row.
 *
 *   sql_postgres_bench [ROUNDS]      (default 7; connects through PG* variables)
 *
 * A table of 1,000,000 24-byte records, each with a 16-byte key of its own
 * beside it (the orvikcrypto extension loaded, see bench/sql_postgres.sh),
 * is read, serially and with four parallel workers, by
 *     SELECT sum(length(secret || '\x00'::bytea)) FROM bench_records
 * a built-in function that reads each value and builds a new one, the
 * floor for any function of this shape, and by the same aggregate over
 *     orvik_crypto_bytes(secret, $1), orvik_crypto(secret, $1),
 *     orvik_decrypt_text(secret, $1, 'WIN1252')
 * with one key for every row, a binary parameter as a client should pass
 * it (octet_length for the text: length() of a text counts its
 * characters, work that no bytea function has), and over orvik_crypto_bytes(secret, key), the key changing every
 * row.  Where bench/sql_postgres.sh has loaded the module of an earlier
 * revision as before_cache.orvik_crypto_bytes, that runs with one key and
 * over the changing key too: a key that changes every row must cost no
 * more than it did.
 * The aggregate keeps the result to one row, so nothing but the scan and
 * the calls is timed.
 *
 * The COST to declare: PostgreSQL counts a function's cost in calls of a
 * cheap built-in (COST 1, cpu_operator_cost), so each round also runs,
 * serially, the column alone and eight calls of such a built-in over it
 * (eight, so that their cost stands well above the noise),
 *     SELECT sum(length(substr(substr(... substr(secret, 2) ..., 2), 2))) FROM bench_records
 * and each function's own cost over the built-in's own cost, in the same
 * round, is the COST it is worth.
 *
 * The machine is assumed shared and noisy: every query runs in turn in
 * every round, each round's ratios are taken within the round, and the
 * medians over the rounds are reported with their spread. */
#include <libpq-fe.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "round_times.h"

#define ROWS 1000000

static const char key[] = "sixteen byte key";

static PGconn *connection;

static void fail(const char *what, PGresult *result) {
    fprintf(stderr, "sql_postgres_bench: %s: %s", what,
            result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
    exit(1);
}

/* Runs sql with the key as its one binary parameter (when it takes one). */
static PGresult *run(const char *sql, int with_key) {
    const char *values[1] = {key};
    const int lengths[1] = {(int)(sizeof key - 1)};
    const int formats[1] = {1};
    PGresult *result = PQexecParams(connection, sql, with_key, NULL, values, lengths, formats, 0);
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) fail(sql, result);
    return result;
}

static void command(const char *sql) { PQclear(run(sql, strstr(sql, "$1") != NULL)); }

static double timed(const char *sql, int with_key) {
    double start = seconds_now();
    PQclear(run(sql, with_key));
    return seconds_now() - start;
}

enum { column, floor_query, crypto_bytes, crypto_bytes_before, crypto, decrypt_text, key_per_row, key_per_row_before, builtin, queries };

static const struct {
    const char *name;
    const char *sql;
} query[queries] = {
    {"the column alone", "SELECT sum(length(secret)) FROM bench_records"},
    {"secret || '\\x00' (the floor)", "SELECT sum(length(secret || '\\x00'::bytea)) FROM bench_records"},
    {"orvik_crypto_bytes, one key", "SELECT sum(length(orvik_crypto_bytes(secret, $1))) FROM bench_records"},
    {"the same before the kept key",
     "SELECT sum(length(before_cache.orvik_crypto_bytes(secret, $1))) FROM bench_records"},
    {"orvik_crypto, one key", "SELECT sum(length(orvik_crypto(secret, $1))) FROM bench_records"},
    {"orvik_decrypt_text WIN1252, one key",
     "SELECT sum(octet_length(orvik_decrypt_text(secret, $1, 'WIN1252'))) FROM bench_records"},
    {"orvik_crypto_bytes, a key per row", "SELECT sum(length(orvik_crypto_bytes(secret, key))) FROM bench_records"},
    {"the same before the kept key", "SELECT sum(length(before_cache.orvik_crypto_bytes(secret, key))) FROM bench_records"},
    {"substr x 8",
     "SELECT sum(length(substr(substr(substr(substr(substr(substr(substr(substr(secret, 2), 2), 2), 2), 2), 2), "
     "2), 2))) FROM bench_records"},
};
enum { builtin_calls = 8 };

int main(int argc, char **argv) {
    static const char *const modes[2][2] = {
        {"serial", "SET max_parallel_workers_per_gather = 0"},
        {"4 workers", "SET max_parallel_workers_per_gather = 4"},
    };
    int rounds = argc > 1 ? atoi(argv[1]) : 7;
    double *times[2][queries], *ratio[2][queries], *cost[queries];
    int mode, round, q, before;
    PGresult *result;
    if (rounds < 1) rounds = 1;

    connection = PQconnectdb("");
    if (PQstatus(connection) != CONNECTION_OK) fail("connect", NULL);

    /* A figure for a function that gives wrong bytes is worth nothing:
     * zeros must come out as RFC 6229's keystream for key 0102030405. */
    result = run("SELECT orvik_crypto_bytes('\\x00000000000000000000000000000000', '\\x0102030405') = "
                 "'\\xb2396305f03dc027ccc3524a0a1118a8'", 0);
    if (strcmp(PQgetvalue(result, 0, 0), "t") != 0) {
        fprintf(stderr, "sql_postgres_bench: orvik_crypto_bytes does not give RFC 6229's keystream\n");
        return 1;
    }
    PQclear(result);
    result = run("SELECT to_regproc('before_cache.orvik_crypto_bytes') IS NOT NULL", 0);
    before = strcmp(PQgetvalue(result, 0, 0), "t") == 0;
    PQclear(result);

    /* The records: 24 hex digits each, written through the function, so
     * that reading them back is a real decryption; and a key of each
     * row's own.  JIT off: its compile time is a fixed cost per query that
     * has nothing to do with the function, and it varies. */
    command("SET jit = off");
    command("DROP TABLE IF EXISTS bench_records");
    command("CREATE TABLE bench_records (n int, secret bytea, key bytea)");
    command("INSERT INTO bench_records SELECT n, orvik_crypto(convert_to(left(md5(n::text), 24), 'UTF8'), $1), "
            "decode(md5('key ' || n), 'hex') FROM generate_series(1, 1000000) AS n");
    command("ALTER TABLE bench_records SET (parallel_workers = 4)");
    command("VACUUM ANALYZE bench_records");
    command("SET parallel_setup_cost = 0");
    command("SET parallel_tuple_cost = 0");

    result = run("SELECT count(*) FROM bench_records "
                 "WHERE orvik_decrypt_text(secret, $1, 'WIN1252') = left(md5(n::text), 24) "
                 "AND orvik_crypto_bytes(orvik_crypto_bytes(secret, key), key) = secret", 1);
    if (atol(PQgetvalue(result, 0, 0)) != ROWS) {
        fprintf(stderr, "sql_postgres_bench: only %s of %d records decrypt to their text\n", PQgetvalue(result, 0, 0),
                ROWS);
        return 1;
    }
    PQclear(result);

    command(modes[1][1]);
    result = run("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF) "
                 "SELECT sum(length(orvik_crypto_bytes(secret, $1))) FROM bench_records", 1);
    printf("The parallel plan:\n");
    for (int row = 0; row < PQntuples(result); ++row) printf("    %s\n", PQgetvalue(result, row, 0));
    PQclear(result);

    for (q = 0; q < queries; ++q) {
        for (mode = 0; mode < 2; ++mode) {
            times[mode][q] = calloc((size_t)rounds, sizeof(double));
            ratio[mode][q] = calloc((size_t)rounds, sizeof(double));
        }
        cost[q] = calloc((size_t)rounds, sizeof(double));
    }
    /* One untimed pass of each, so that every timed one finds the table in
     * shared buffers. */
    for (mode = 0; mode < 2; ++mode) {
        command(modes[mode][1]);
        for (q = 0; q < queries; ++q) {
            if ((q != key_per_row_before && q != crypto_bytes_before) || before) PQclear(run(query[q].sql, strstr(query[q].sql, "$1") != NULL));
        }
    }
    for (round = 0; round < rounds; ++round) {
        for (mode = 0; mode < 2; ++mode) {
            command(modes[mode][1]);
            for (q = 0; q < queries; ++q) {
                if ((q == key_per_row_before || q == crypto_bytes_before) && !before) continue;
                if (q == builtin && mode != 0) continue;
                times[mode][q][round] = timed(query[q].sql, strstr(query[q].sql, "$1") != NULL);
            }
            for (q = 0; q < queries; ++q) ratio[mode][q][round] = times[mode][q][round] / times[mode][floor_query][round];
            ratio[mode][key_per_row_before][round] =
                before ? times[mode][key_per_row][round] / times[mode][key_per_row_before][round] : 0;
        }
        {
            double builtin_own = (times[0][builtin][round] - times[0][column][round]) / builtin_calls;
            for (q = 0; q < queries; ++q) cost[q][round] = (times[0][q][round] - times[0][column][round]) / builtin_own;
        }
    }

    printf("\n%d rounds, 1,000,000 rows of 24-byte records; medians (min-max over the rounds); the ratio is to\n"
           "the floor in the same round (for the key per row before the kept key: the key per row now against it):\n\n",
           rounds);
    printf("| query | serial | ratio | 4 workers | ratio | own cost per row, serial | COST worth |\n");
    printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    for (q = 0; q < builtin; ++q) {
        double m[5], lo[5], hi[5], own[2][3];
        if ((q == key_per_row_before || q == crypto_bytes_before) && !before) continue;
        for (mode = 0; mode < 2; ++mode) {
            double per_row[rounds];
            for (round = 0; round < rounds; ++round)
                per_row[round] = (times[mode][q][round] - times[mode][column][round]) / ROWS * 1e9;
            spread(per_row, rounds, &own[mode][0], &own[mode][1], &own[mode][2]);
        }
        spread(times[0][q], rounds, &m[0], &lo[0], &hi[0]);
        spread(ratio[0][q], rounds, &m[1], &lo[1], &hi[1]);
        spread(times[1][q], rounds, &m[2], &lo[2], &hi[2]);
        spread(ratio[1][q], rounds, &m[3], &lo[3], &hi[3]);
        spread(cost[q], rounds, &m[4], &lo[4], &hi[4]);
        printf("| %s | %.0f ms (%.0f-%.0f) | %.2f (%.2f-%.2f) | %.0f ms (%.0f-%.0f) | %.2f (%.2f-%.2f) "
               "| %.0f ns (%.0f-%.0f) | %.1f (%.1f-%.1f) |\n",
               query[q].name, m[0] * 1e3, lo[0] * 1e3, hi[0] * 1e3, m[1], lo[1], hi[1], m[2] * 1e3, lo[2] * 1e3,
               hi[2] * 1e3, m[3], lo[3], hi[3], own[0][0], own[0][1], own[0][2], m[4], lo[4], hi[4]);
    }
    command("DROP TABLE bench_records");
    PQfinish(connection);
    return 0;
}
