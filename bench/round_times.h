// SPDX-License-Identifier: MIT
// The clock and the summary of rounds that the SQL benchmark programs
// (sql_postgres_bench.c, sql_sqlite_bench.c) share.  C99, header only:
// each program is one source that its script compiles alone.
#ifndef ORVIKCRYPTO_BENCH_ROUND_TIMES_H
#define ORVIKCRYPTO_BENCH_ROUND_TIMES_H

#include <stdlib.h>
#include <time.h>

static double seconds_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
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

#endif
