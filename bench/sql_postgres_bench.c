// SPDX-License-Identifier: MIT
/* sql_postgres_bench: what orvik_crypto costs PostgreSQL per row.
 *
 *   sql_postgres_bench [ROUNDS]      (default 7; connects through PG* variables)
 *
 * A table of 1,000,000 24-byte records (the orvikcrypto extension loaded,
 * see bench/sql_postgres.sh) is read two ways: the column alone,
 *     SELECT sum(length(secret)) FROM bench_records
 * and decrypted,
 *     SELECT sum(length(orvik_crypto(secret, $1))) FROM bench_records
 * each serially and with four parallel workers.  The difference between the
 * two is the function's own cost; divided by the rows, its cost per row.
 * The aggregate keeps the result to one row, so nothing but the scan and
 * the calls is timed.  The key goes as a binary parameter, as a client
 * should pass it: never in the query text.
 *
 * The COST to declare: PostgreSQL counts a function's cost in calls of a
 * cheap built-in (COST 1, cpu_operator_cost), so each round also runs,
 * serially, eight calls of such a built-in over the column (eight, so that
 * their cost stands well above the noise),
 *     SELECT sum(length(substr(substr(... substr(secret, 2) ..., 2), 2))) FROM bench_records
 * and the text function,
 *     SELECT sum(length(orvik_decrypt_text(secret, $1, 'WIN1252'))) ...
 * and each function's own cost over the built-in's own cost, in the same
 * round, is the COST it is worth.
 *
 * The machine is assumed shared and noisy: the four queries run in turn in
 * every round, each round's differences and ratios are taken within the
 * round, and the medians over the rounds are reported with their spread. */
#include <libpq-fe.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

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

static double seconds_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static double timed(const char *sql, int with_key) {
    double start = seconds_now();
    PQclear(run(sql, with_key));
    return seconds_now() - start;
}

static int by_value(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* Median, minimum and maximum of values[0 .. count), which it sorts. */
static void spread(double *values, int count, double *median, double *low, double *high) {
    qsort(values, (size_t)count, sizeof *values, by_value);
    *median = count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
    *low = values[0];
    *high = values[count - 1];
}

int main(int argc, char **argv) {
    static const char column_alone[] = "SELECT sum(length(secret)) FROM bench_records";
    static const char decrypted[] = "SELECT sum(length(orvik_crypto(secret, $1))) FROM bench_records";
    static const char builtin[] =
        "SELECT sum(length(substr(substr(substr(substr(substr(substr(substr(substr(secret, 2), 2), 2), 2), 2), 2), "
        "2), 2))) FROM bench_records";
    enum { builtin_calls = 8 };
    static const char text_function[] =
        "SELECT sum(length(orvik_decrypt_text(secret, $1, 'WIN1252'))) FROM bench_records";
    static const char *const modes[2][2] = {
        {"serial", "SET max_parallel_workers_per_gather = 0"},
        {"4 workers", "SET max_parallel_workers_per_gather = 4"},
    };
    int rounds = argc > 1 ? atoi(argv[1]) : 7;
    double *base[2], *function[2], *own[2], *ratio[2], *speedup, *cost, *text_cost;
    int mode, round;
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

    /* The records: 24 hex digits each, written through the function, so
     * that reading them back is a real decryption.  JIT off: its compile
     * time is a fixed cost per query that has nothing to do with the
     * function, and it varies. */
    command("SET jit = off");
    command("DROP TABLE IF EXISTS bench_records");
    command("CREATE TABLE bench_records (n int, secret bytea)");
    command("INSERT INTO bench_records SELECT n, orvik_crypto(convert_to(left(md5(n::text), 24), 'UTF8'), $1) "
            "FROM generate_series(1, 1000000) AS n");
    command("ALTER TABLE bench_records SET (parallel_workers = 4)");
    command("VACUUM ANALYZE bench_records");
    command("SET parallel_setup_cost = 0");
    command("SET parallel_tuple_cost = 0");

    result = run("SELECT count(*) FROM bench_records "
                 "WHERE convert_from(orvik_crypto(secret, $1), 'UTF8') = left(md5(n::text), 24)", 1);
    if (atol(PQgetvalue(result, 0, 0)) != ROWS) {
        fprintf(stderr, "sql_postgres_bench: only %s of %d records decrypt to their text\n", PQgetvalue(result, 0, 0),
                ROWS);
        return 1;
    }
    PQclear(result);

    command(modes[1][1]);
    result = run("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF) "
                 "SELECT sum(length(orvik_crypto(secret, $1))) FROM bench_records", 1);
    printf("The parallel plan:\n");
    for (int row = 0; row < PQntuples(result); ++row) printf("    %s\n", PQgetvalue(result, row, 0));
    PQclear(result);

    for (mode = 0; mode < 2; ++mode) {
        base[mode] = calloc((size_t)rounds, sizeof(double));
        function[mode] = calloc((size_t)rounds, sizeof(double));
        own[mode] = calloc((size_t)rounds, sizeof(double));
        ratio[mode] = calloc((size_t)rounds, sizeof(double));
    }
    speedup = calloc((size_t)rounds, sizeof(double));
    cost = calloc((size_t)rounds, sizeof(double));
    text_cost = calloc((size_t)rounds, sizeof(double));
    /* One untimed pass of each, so that every timed one finds the table in
     * shared buffers. */
    for (mode = 0; mode < 2; ++mode) {
        command(modes[mode][1]);
        PQclear(run(column_alone, 0));
        PQclear(run(decrypted, 1));
    }
    command(modes[0][1]);
    PQclear(run(builtin, 0));
    PQclear(run(text_function, 1));
    for (round = 0; round < rounds; ++round) {
        for (mode = 0; mode < 2; ++mode) {
            command(modes[mode][1]);
            base[mode][round] = timed(column_alone, 0);
            function[mode][round] = timed(decrypted, 1);
            own[mode][round] = (function[mode][round] - base[mode][round]) / ROWS * 1e9;
            ratio[mode][round] = function[mode][round] / base[mode][round];
        }
        speedup[round] = function[0][round] / function[1][round];
        command(modes[0][1]);
        {
            double column = timed(column_alone, 0);
            double builtin_own = (timed(builtin, 0) - column) / builtin_calls;
            double text_own = timed(text_function, 1) - column;
            cost[round] = (function[0][round] - base[0][round]) / builtin_own;
            text_cost[round] = text_own / builtin_own;
        }
    }

    printf("\n%d rounds, 1,000,000 rows of 24-byte records; medians (min-max over the rounds):\n\n", rounds);
    printf("| plan | SELECT of the column | with orvik_crypto | ratio | orvik_crypto's own cost per row |\n");
    printf("| --- | ---: | ---: | ---: | ---: |\n");
    for (mode = 0; mode < 2; ++mode) {
        double m[4], lo[4], hi[4];
        spread(base[mode], rounds, &m[0], &lo[0], &hi[0]);
        spread(function[mode], rounds, &m[1], &lo[1], &hi[1]);
        spread(ratio[mode], rounds, &m[2], &lo[2], &hi[2]);
        spread(own[mode], rounds, &m[3], &lo[3], &hi[3]);
        printf("| %s | %.0f ms (%.0f-%.0f) | %.0f ms (%.0f-%.0f) | %.2f (%.2f-%.2f) | %.0f ns (%.0f-%.0f) |\n",
               modes[mode][0], m[0] * 1e3, lo[0] * 1e3, hi[0] * 1e3, m[1] * 1e3, lo[1] * 1e3, hi[1] * 1e3, m[2],
               lo[2], hi[2], m[3], lo[3], hi[3]);
    }
    {
        double m, lo, hi;
        spread(speedup, rounds, &m, &lo, &hi);
        printf("\nDecryption with 4 workers against serial: %.2f x as fast (%.2f-%.2f).\n", m, lo, hi);
        spread(cost, rounds, &m, &lo, &hi);
        printf("\nOwn cost per row against substr(bytea, int)'s, serially (the COST it is worth):\n");
        printf("    orvik_crypto        %.0f (%.0f-%.0f)\n", m, lo, hi);
        spread(text_cost, rounds, &m, &lo, &hi);
        printf("    orvik_decrypt_text  %.0f (%.0f-%.0f)\n", m, lo, hi);
    }
    command("DROP TABLE bench_records");
    PQfinish(connection);
    return 0;
}
