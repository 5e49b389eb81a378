// Typed workbook benchmark: report A's export at headquarters scale (about
// 100,000 lines) saved as .xlsx, beside the same export as CSV, and beside
// the .xls of the first 65,000 lines (what an .xls sheet can take). Each
// writer runs in a process of its own that first loads the report's lines
// into the export grid, so its peak is the writer's own above that start.
//
//   bench_xlsx [DIR]               generate the data in DIR (gen-demo-data, then
//                                  qs412-report --csv for report A), run all, print the table
//   bench_xlsx csv|xlsx|xls CSV OUT  one writer alone on the lines of CSV
#include "benchsupport.h"
#include "reportoutput/FlexGrid.h"
#include "reportoutput/export.h"
#include "startup/codepage.h"
#include "startup/modal.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int XlsLines = 65000;

// One writer on the report's lines, loaded as the preview holds them (one grid
// row per line; a quoted cell such as "1,500" is one cell). Prints
// "seconds peakKB startKB bytes lines".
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
        for (int i = 0; i < max && i < lines.size(); ++i) {
            QStringList cells;
            QString cell;
            bool quoted = false;
            for (QChar ch : lines[i]) {
                if (ch == QLatin1Char('"'))
                    quoted = !quoted;
                else if (ch == QLatin1Char(',') && !quoted)
                    cells << std::exchange(cell, QString());
                else
                    cell += ch;
            }
            cells << cell;
            grid.AddRow(cells);
        }
    }
    const long base = ProcStatusKB("VmRSS");
    QElapsedTimer t;
    t.start();
    const bool ok = mode == QLatin1String("csv") ? SaveCSV(grid, out) : mode == QLatin1String("xlsx") ? SaveXLSX(grid, out) : Save2XLS(grid, out);
    const double secs = t.nsecsElapsed() / 1e9;
    if (!ok)
        return 1;
    QTextStream(stdout) << QString::asprintf("%.3f %ld %ld %lld %d\n", secs, ProcStatusKB("VmHWM"), base,
                                             QFileInfo(out).size(), grid.Rows());
    return 0;
}

QStringList Run(const QString &program, const QStringList &args, const QString &dir = {})
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')).first().split(QLatin1Char(' '));
}

QString Mb(long kb) { return QString::number(kb / 1024.0, 'f', 1); }

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4)
        return RunOne(args[1], args[2], args[3]);

    QTemporaryDir tmp;
    const QString dir = args.size() >= 2 ? QDir(args[1]).absolutePath() : tmp.path();
    QDir().mkpath(dir);
    const QString bin = QFileInfo(app.applicationDirPath() + QStringLiteral("/..")).absoluteFilePath();
    const QString csv = dir + QStringLiteral("/report_a.csv");
    if (!QFile::exists(csv)) {
        // one store's database holding a headquarters month: report A lists every redeemed ticket of a batch
        Run(bin + QStringLiteral("/tools/gen-demo-data/gen-demo-data"),
            {QStringLiteral("--sqlite"), dir + QStringLiteral("/store.db"), QStringLiteral("--replace"), QStringLiteral("--stores"), QStringLiteral("1"),
             QStringLiteral("--tickets"), QStringLiteral("150000"), QStringLiteral("--end"), QStringLiteral("2024-06-30"),
             QStringLiteral("--redeemed-in"), QStringLiteral("2024-05=108000"), QStringLiteral("--seed"), QStringLiteral("1")});
        Run(bin + QStringLiteral("/tools/qs412-report/qs412-report"),
            {QStringLiteral("--connect"), QStringLiteral("DRIVER={SQLite3 ODBC Driver};Database=store.db;"), QStringLiteral("--button"),
             QStringLiteral("cmdPrint1"), QStringLiteral("--field"), QStringLiteral("textDateB=2024/05/01"), QStringLiteral("--field"),
             QStringLiteral("textDateE=2024/05/31"), QStringLiteral("--csv"), csv},
            dir);
    }
    const QString self = app.applicationFilePath();
    const QStringList c = Run(self, {QStringLiteral("csv"), csv, dir + QStringLiteral("/ours.csv")});
    const QStringList x = Run(self, {QStringLiteral("xlsx"), csv, dir + QStringLiteral("/ours.xlsx")});
    const QStringList s = Run(self, {QStringLiteral("xls"), csv, dir + QStringLiteral("/ours.xls")});
    const QStringList rows = Run(QStringLiteral("/usr/bin/python3"),
                                 {QStringLiteral("-c"),
                                  QStringLiteral("import sys, openpyxl; print(sum(1 for _ in openpyxl.load_workbook(sys.argv[1], read_only=True)['REPORT'].iter_rows()))"),
                                  dir + QStringLiteral("/ours.xlsx")});

    QTextStream out(stdout);
    out << "| work | lines | time s | peak MB | start MB | above start MB | file MB |\n|---|---:|---:|---:|---:|---:|---:|\n";
    auto row = [&](const QString &work, const QStringList &r) {
        out << "| " << work << " | " << r[4] << " | " << QString::number(r[0].toDouble(), 'f', 2) << " | " << Mb(r[1].toLong())
            << " | " << Mb(r[2].toLong()) << " | " << Mb(r[1].toLong() - r[2].toLong()) << " | "
            << QString::number(r[3].toLongLong() / 1048576.0, 'f', 1) << " |\n";
    };
    row(QStringLiteral("CSV, code page 950"), c);
    row(QStringLiteral("XLSX, typed cells"), x);
    row(QStringLiteral("XLS (BIFF8), the first 65,000 lines"), s);
    out << "\nratio XLSX / CSV time: " << QString::number(x[0].toDouble() / c[0].toDouble(), 'f', 2)
        << "; openpyxl reads " << rows.first() << " rows back from the XLSX (" << x[4] << " written).\n";
    return rows.first() == x[4] ? 0 : 1;
}
