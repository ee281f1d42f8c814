// SPDX-License-Identifier: MIT
/* A libpq client of the PostgreSQL extension that passes values and keys
 * the way docs/sql.md asks applications to: as bound parameters, never in
 * the query text.  It reads the table of records (make_cases, from the
 * reference model) in binary and sends every record back through
 *     SELECT orvik_crypto_bytes($1, $2), orvik_crypto($1, $2)
 * with binary parameters, and once more with the key as a text parameter
 * in bytea's hex form.  Connects through the PG* variables. */
#include <libpq-fe.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char *name, const char *what) {
    if (!ok) {
        fprintf(stderr, "param_client: %s: %s\n", name, what);
        ++failures;
    }
}

/* Whether column `column` of `result`'s first row holds exactly the bytes
 * of `expected`. */
static int same_bytes(const PGresult *result, int column, const char *expected, int expected_length) {
    return PQresultStatus(result) == PGRES_TUPLES_OK && !PQgetisnull(result, 0, column) &&
           PQgetlength(result, 0, column) == expected_length &&
           memcmp(PQgetvalue(result, 0, column), expected, (size_t)expected_length) == 0;
}

int main(void) {
    static const char both[] = "SELECT orvik_crypto_bytes($1, $2), orvik_crypto($1, $2)";
    static const char counted[] = "SELECT orvik_crypto_bytes($1, $2::bytea)";
    PGconn *connection = PQconnectdb("");
    PGresult *records;
    int row, count;
    if (PQstatus(connection) != CONNECTION_OK) {
        fprintf(stderr, "param_client: %s", PQerrorMessage(connection));
        return 2;
    }
    records = PQexecParams(connection, "SELECT name, key, plain, expected, text_form FROM records", 0, NULL, NULL,
                           NULL, NULL, 1);
    if (PQresultStatus(records) != PGRES_TUPLES_OK) {
        fprintf(stderr, "param_client: %s", PQresultErrorMessage(records));
        return 2;
    }
    count = PQntuples(records);
    for (row = 0; row < count; ++row) {
        const char *name = PQgetvalue(records, row, 0);
        const char *values[2] = {PQgetvalue(records, row, 2), PQgetvalue(records, row, 1)};
        const int lengths[2] = {PQgetlength(records, row, 2), PQgetlength(records, row, 1)};
        const int binary[2] = {1, 1};
        const char *expected = PQgetvalue(records, row, 3);
        const int expected_length = PQgetlength(records, row, 3);
        const int text_form = *(const int *)PQgetvalue(records, row, 4) != 0;
        PGresult *result = PQexecParams(connection, both, 2, NULL, values, lengths, binary, 1);
        if (text_form) {
            check(same_bytes(result, 0, expected, expected_length), name, "orvik_crypto_bytes, binary parameters");
            check(same_bytes(result, 1, expected, expected_length), name, "orvik_crypto, binary parameters");
        } else {
            check(PQresultStatus(result) == PGRES_FATAL_ERROR &&
                      strstr(PQresultErrorMessage(result), "zero byte at offset") != NULL,
                  name, "orvik_crypto refuses the zero byte");
        }
        PQclear(result);

        {
            /* The key as text: bytea's hex input form, "\x" and two digits
             * a byte. */
            static const char digits[] = "0123456789abcdef";
            const unsigned char *key = (const unsigned char *)values[1];
            char *hex = malloc((size_t)lengths[1] * 2 + 3);
            const char *text_values[2];
            const int text_formats[2] = {1, 0};
            int n;
            hex[0] = '\\';
            hex[1] = 'x';
            for (n = 0; n < lengths[1]; ++n) {
                hex[2 + 2 * n] = digits[key[n] >> 4];
                hex[3 + 2 * n] = digits[key[n] & 15];
            }
            hex[2 + 2 * lengths[1]] = 0;
            text_values[0] = values[0];
            text_values[1] = hex;
            result = PQexecParams(connection, counted, 2, NULL, text_values, lengths, text_formats, 1);
            check(same_bytes(result, 0, expected, expected_length), name, "orvik_crypto_bytes, the key as hex text");
            PQclear(result);
            free(hex);
        }
    }
    PQclear(records);
    PQfinish(connection);
    if (count == 0) {
        fprintf(stderr, "param_client: no records\n");
        return 1;
    }
    if (failures) return 1;
    printf("param_client: %d records agree with the reference model through bound parameters\n", count);
    return 0;
}
