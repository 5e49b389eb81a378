/* The floor libxlsxwriter sets for the typed workbook export: the same cells
 * written with the library directly, in constant-memory mode, with no Qt, no
 * grid and no typing. The cells come already typed from a dump of the
 * export's own workbook (bench_xlsx writes it), so that both write the same
 * sheet; reading the dump is not timed.
 *
 *   bench_xlsx_floor DUMP OUT.xlsx
 *
 * DUMP holds, one record a line: "F xf format" (a number format by the
 * sheet's style index), "W col width", "N row col xf value", and
 * "S row col bytes" followed by that many bytes of UTF-8 text and a newline.
 * Prints "seconds peakKB startKB bytes lines cpuSeconds", as bench_xlsx's
 * writers do. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <xlsxwriter.h>

enum { MaxXf = 256 };

typedef struct {
    unsigned row;
    unsigned short col;
    short xf;       /* -1: a string */
    double number;
    char *text;
} Cell;

static long StatusKB(const char *key)
{
    FILE *f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    const size_t n = strlen(key);
    while (f && fgets(line, sizeof line, f))
        if (strncmp(line, key, n) == 0 && line[n] == ':')
            kb = atol(line + n + 1);
    if (f)
        fclose(f);
    return kb;
}

static double Seconds(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: bench_xlsx_floor DUMP OUT.xlsx\n");
        return 2;
    }
    FILE *in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    char *formats[MaxXf] = {0};
    double widths[64];
    int nWidths = 0;
    int widthCols[64];
    size_t nCells = 0, cap = 1 << 20;
    Cell *cells = malloc(cap * sizeof *cells);
    unsigned lines = 0;
    char line[512];
    while (fgets(line, sizeof line, in)) {
        unsigned row, col, xf, bytes;
        double value;
        char fmt[256];
        if (nCells == cap)
            cells = realloc(cells, (cap *= 2) * sizeof *cells);
        if (sscanf(line, "F %u %255[^\n]", &xf, fmt) == 2 && xf < MaxXf) {
            formats[xf] = strdup(fmt);
        } else if (sscanf(line, "W %u %lf", &col, &value) == 2 && nWidths < 64) {
            widthCols[nWidths] = (int)col;
            widths[nWidths++] = value;
        } else if (sscanf(line, "N %u %u %u %lf", &row, &col, &xf, &value) == 4) {
            cells[nCells++] = (Cell){row, (unsigned short)col, (short)xf, value, NULL};
            if (row + 1 > lines)
                lines = row + 1;
        } else if (sscanf(line, "S %u %u %u", &row, &col, &bytes) == 3) {
            char *text = malloc(bytes + 1);
            if (fread(text, 1, bytes, in) != bytes || fgetc(in) != '\n') {
                fprintf(stderr, "%s: a string is cut short\n", argv[1]);
                return 1;
            }
            text[bytes] = '\0';
            cells[nCells++] = (Cell){row, (unsigned short)col, -1, 0, text};
            if (row + 1 > lines)
                lines = row + 1;
        } else {
            fprintf(stderr, "%s: cannot read \"%s\"\n", argv[1], line);
            return 1;
        }
    }
    fclose(in);

    const long startKB = StatusKB("VmRSS");
    const double wall0 = Seconds(CLOCK_MONOTONIC), cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    /* as the export does: the sheet's temporary data beside the target */
    char *tmpdir = strdup(argv[2]);
    char *slash = strrchr(tmpdir, '/');
    if (slash)
        *slash = '\0';
    else
        strcpy(tmpdir, ".");
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = tmpdir, .use_zip64 = LXW_TRUE};
    lxw_workbook *wb = workbook_new_opt(argv[2], &options);
    lxw_worksheet *sheet = wb ? workbook_add_worksheet(wb, "REPORT") : NULL;
    if (!sheet)
        return 1;
    lxw_format *byXf[MaxXf] = {0};
    for (int i = 0; i < MaxXf; ++i)
        if (formats[i]) {
            byXf[i] = workbook_add_format(wb);
            format_set_num_format(byXf[i], formats[i]);
        }
    lxw_error err = LXW_NO_ERROR;
    for (size_t i = 0; i < nCells && err == LXW_NO_ERROR; ++i) {
        const Cell *c = &cells[i];
        err = c->xf < 0 ? worksheet_write_string(sheet, c->row, c->col, c->text, NULL)
                        : worksheet_write_number(sheet, c->row, c->col, c->number, c->xf < MaxXf ? byXf[c->xf] : NULL);
    }
    for (int i = 0; i < nWidths && err == LXW_NO_ERROR; ++i)
        err = worksheet_set_column(sheet, (lxw_col_t)widthCols[i], (lxw_col_t)widthCols[i], widths[i], NULL);
    if (err == LXW_NO_ERROR)
        err = workbook_close(wb);
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0, cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    if (err != LXW_NO_ERROR) {
        fprintf(stderr, "%s: %s\n", argv[2], lxw_strerror(err));
        return 1;
    }
    struct stat st;
    stat(argv[2], &st);
    printf("%.3f %ld %ld %lld %u %.3f\n", wall, StatusKB("VmHWM"), startKB, (long long)st.st_size, lines, cpu);
    return 0;
}
