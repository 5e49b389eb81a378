/* The bank file's floor: the same statement as "轉台新註銷檔" through libpq
 * alone, each row written as the same 36-byte record and line end, with no
 * Qt and not the core library (ASCII ticket numbers, as the generated data
 * has; the checks are the cheap ones the program makes on every record).
 *
 *   bench_bankfile_floor CONNINFO DATE_B DATE_E OUT TAXNO
 *
 * Prints "FLOOR total_s client_s records": the whole run after connecting,
 * and the part after the result arrived (writing the records). */
#include <libpq-fe.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static int zero_padded(char *at, int width, const char *text)
{
    int n = (int)strlen(text);
    if (n > width)
        return 0;
    memset(at, '0', (size_t)(width - n));
    memcpy(at + width - n, text, (size_t)n);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: %s CONNINFO DATE_B DATE_E OUT TAXNO\n", argv[0]);
        return 2;
    }
    PGconn *cn = PQconnectdb(argv[1]);
    if (PQstatus(cn) != CONNECTION_OK) {
        fprintf(stderr, "%s", PQerrorMessage(cn));
        return 1;
    }
    char sql[512];
    snprintf(sql, sizeof sql,
             "Select TKNo, TKPrice, TKDateU  From TK_I   where TKdateU >= '%s' And TKdateU <= '%s' Order By TKNo NULLS FIRST ",
             argv[2], argv[3]);
    const double t0 = now();
    PGresult *r = PQexec(cn, sql);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        fprintf(stderr, "%s", PQerrorMessage(cn));
        return 1;
    }
    const double t1 = now();
    FILE *out = fopen(argv[4], "wb");
    if (!out)
        return 1;
    static char buf[1 << 16];
    setvbuf(out, buf, _IOFBF, sizeof buf);
    char rec[38];
    memcpy(rec, argv[5], 8);
    rec[36] = '\r';
    rec[37] = '\n';
    const int rows = PQntuples(r);
    double amount = 0;
    for (int i = 0; i < rows; ++i) {
        const char *no = PQgetvalue(r, i, 0), *price = PQgetvalue(r, i, 1), *used = PQgetvalue(r, i, 2);
        /* numeric(14,2) comes as "500.00": the whole part is the price */
        char whole[32];
        size_t k = strcspn(price, ".");
        if (k >= sizeof whole || strlen(used) < 10)
            return 1;
        memcpy(whole, price, k);
        whole[k] = 0;
        if (!zero_padded(rec + 8, 14, no) || !zero_padded(rec + 22, 6, whole))
            return 1;
        memcpy(rec + 28, used, 4);
        memcpy(rec + 32, used + 5, 2);
        memcpy(rec + 34, used + 8, 2);
        amount += atof(whole);
        fwrite(rec, 1, sizeof rec, out);
    }
    if (fclose(out) != 0)
        return 1;
    const double t2 = now();
    PQclear(r);
    PQfinish(cn);
    printf("FLOOR %.3f %.3f %d %.0f\n", t2 - t0, t2 - t1, rows, amount);
    return 0;
}
