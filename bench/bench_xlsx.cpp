// Typed workbook benchmark: report A's export at headquarters scale (about
// 100,000 lines) saved as .xlsx, beside the same export as CSV, and beside
// the .xls of the first 65,000 lines (what an .xls sheet can take). Each
// writer runs in a process of its own that first loads the report's lines
// into the export grid, so its peak is the writer's own above that start.
// Last comes the library's floor: bench_xlsx_floor writes the cells of our
// workbook again with libxlsxwriter alone. Each row is the best of three runs.
//
//   bench_xlsx [DIR]               generate the data in DIR (gen-demo-data, then
//                                  qs412-report --csv for report A), run all, print the table
//   bench_xlsx csv|xlsx|xls CSV OUT  one writer alone on the lines of CSV
#include "benchsupport.h"
#include "reportoutput/FlexGrid.h"
#include "reportoutput/export.h"
#include "base/codepage.h"
#include "base/modal.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <ctime>

namespace {

constexpr int XlsLines = 65000;

// One writer on the report's lines, loaded as the preview holds them (one grid
// row per line; a quoted cell such as "1,500" is one cell). Prints
// "seconds peakKB startKB bytes lines cpuSeconds".
int RunOne(const QString &mode, const QString &csv, const QString &out)
{
    UseScriptedModal();
    FlexGrid grid;
    {
        QFile f(csv);
        f.open(QIODevice::ReadOnly);
        const QStringList lines = FromAnsi(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        grid.SetRedraw(false);
        grid.SetRows(0);
        grid.SetCols(10);
        const int max = mode == QLatin1String("xls") ? XlsLines : int(lines.size());
        for (int i = 0; i < max && i < lines.size(); ++i)
            grid.AddRow(CsvCells(lines[i]));
    }
    const long base = ProcStatusKB("VmRSS");
    QElapsedTimer t;
    t.start();
    const double cpu = CpuSeconds();
    const bool ok = mode == QLatin1String("csv") ? SaveCSV(grid, out) : mode == QLatin1String("xlsx") ? SaveXLSX(grid, out) : Save2XLS(grid, out);
    const double secs = t.nsecsElapsed() / 1e9, cpuSecs = CpuSeconds() - cpu;
    if (!ok)
        return 1;
    QTextStream(stdout) << QString::asprintf("%.3f %ld %ld %lld %d %.3f\n", secs, ProcStatusKB("VmHWM"), base,
                                             QFileInfo(out).size(), grid.Rows(), cpuSecs);
    return 0;
}

// The best of three runs of one writer, by wall time.
QStringList Best(const QString &program, const QStringList &args) { return BestRun(program, args, 3, 0); }

// The cells of a written workbook for bench_xlsx_floor, read from its XML, so
// that the floor writes exactly what the export wrote (see bench_xlsx_floor.c).
const char *const DumpCells = R"(
import re, sys, zipfile, xml.etree.ElementTree as ET
ns = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
styles = ET.fromstring(z.read('xl/styles.xml'))
codes = {1: '0', 2: '0.00', 3: '#,##0', 4: '#,##0.00', 9: '0%', 10: '0.00%'}
codes.update({int(f.get('numFmtId')): f.get('formatCode') for f in styles.iter(ns + 'numFmt')})
out = open(sys.argv[2], 'wb')
for i, xf in enumerate(styles.find(ns + 'cellXfs')):
    if int(xf.get('numFmtId', '0')):
        out.write(b'F %d %s\n' % (i, codes[int(xf.get('numFmtId'))].encode()))
def where(ref):
    letters, row = re.match(r'([A-Z]+)([0-9]+)', ref).groups()
    col = 0
    for ch in letters:
        col = col * 26 + ord(ch) - 64
    return int(row) - 1, col - 1
for event, e in ET.iterparse(z.open('xl/worksheets/sheet1.xml')):
    if e.tag == ns + 'col':
        # the stored width carries the library's 5 pixels of padding (7 a character)
        for c in range(int(e.get('min')), int(e.get('max')) + 1):
            out.write(b'W %d %.2f\n' % (c - 1, float(e.get('width')) - 5 / 7))
    elif e.tag == ns + 'c':
        r, c = where(e.get('r'))
        if e.get('t') == 'inlineStr':
            text = ''.join(t.text or '' for t in e.iter(ns + 't')).encode()
            out.write(b'S %d %d %d\n' % (r, c, len(text)) + text + b'\n')
        else:
            out.write(b'N %d %d %s %s\n' % (r, c, e.get('s', '0').encode(), e.find(ns + 'v').text.encode()))
    elif e.tag == ns + 'row':
        e.clear()
)";


} // namespace

// The whole benchmark, or one writer's run (RunOne's three arguments).
static int Bench(const QStringList &args)
{
    if (args.size() >= 4)
        return RunOne(args[1], args[2], args[3]);

    QTemporaryDir tmp;
    const QString dir = args.size() >= 2 ? QDir(args[1]).absolutePath() : tmp.path();
    QDir().mkpath(dir);
    // report A lists every redeemed ticket of a batch
    const QString csv = dir + QStringLiteral("/report_a.csv");
    ReportAMonth(dir, {QStringLiteral("--csv"), csv});
    const QString self = QCoreApplication::applicationFilePath();
    // the machine may be shared: the load before and after tells how far to trust the wall times
    const QString loadBefore = LoadAverage();
    const QStringList c = Best(self, {QStringLiteral("csv"), csv, dir + QStringLiteral("/ours.csv")});
    const QStringList x = Best(self, {QStringLiteral("xlsx"), csv, dir + QStringLiteral("/ours.xlsx")});
    const QStringList s = Best(self, {QStringLiteral("xls"), csv, dir + QStringLiteral("/ours.xls")});
    RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(DumpCells), dir + QStringLiteral("/ours.xlsx"), dir + QStringLiteral("/cells.dump")});
    const QStringList f = Best(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_xlsx_floor"),
                               {dir + QStringLiteral("/cells.dump"), dir + QStringLiteral("/floor.xlsx")});
    const QStringList rows = RunProgram(QStringLiteral("/usr/bin/python3"),
                                 {QStringLiteral("-c"),
                                  QStringLiteral("import sys, openpyxl; print(sum(1 for _ in openpyxl.load_workbook(sys.argv[1], read_only=True)['REPORT'].iter_rows()))"),
                                  dir + QStringLiteral("/ours.xlsx")});

    QTextStream out(stdout);
    out << "| work | lines | time s | CPU s | peak MB | start MB | above start MB | file MB |\n|---|---:|---:|---:|---:|---:|---:|---:|\n";
    auto row = [&](const QString &work, const QStringList &r) {
        out << "| " << work << " | " << r[4] << " | " << QString::number(r[0].toDouble(), 'f', 2) << " | "
            << QString::number(r[5].toDouble(), 'f', 2) << " | " << Mb(r[1].toLong())
            << " | " << Mb(r[2].toLong()) << " | " << Mb(r[1].toLong() - r[2].toLong()) << " | "
            << QString::number(r[3].toLongLong() / 1048576.0, 'f', 1) << " |\n";
    };
    row(QStringLiteral("CSV, code page 950"), c);
    row(QStringLiteral("XLSX, typed cells"), x);
    row(QStringLiteral("XLS (BIFF8), the first 65,000 lines"), s);
    row(QStringLiteral("XLSX floor: libxlsxwriter alone, the same cells"), f);
    auto ratio = [](const QStringList &a, const QStringList &b, int i) { return QString::number(a[i].toDouble() / b[i].toDouble(), 'f', 2); };
    out << "\nXLSX / CSV: " << ratio(x, c, 0) << "x wall, " << ratio(x, c, 5) << "x CPU; floor / CSV: " << ratio(f, c, 0)
        << "x wall, " << ratio(f, c, 5) << "x CPU; XLSX / floor: " << ratio(x, f, 0) << "x wall, " << ratio(x, f, 5)
        << "x CPU.\nopenpyxl reads " << rows.first() << " rows back from the XLSX (" << x[4] << " written); load average (1 min): "
        << loadBefore << " before, " << LoadAverage() << " after.\n";
    return rows.first() == x[4] ? 0 : 1;
}

int main(int argc, char **argv) { return BenchMain(argc, argv, Bench); }
