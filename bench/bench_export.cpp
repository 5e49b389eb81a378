// Export benchmark: a report of 65,000 lines of ten cells saved as CSV and as
// XLS (no template), each in a process of its own so that its peak memory is
// its own. Beside it, the same work done by independent tools: Python's csv
// module writing the same lines in code page 950, and LibreOffice headless
// turning that CSV into an .xls workbook.
//
//   bench_export            run everything, print the table for bench/README.md
//   bench_export csv|xls    one of our writers alone (what the table runs)
#include "benchsupport.h"
#include "reportoutput/export.h"
#include "base/globals.h"
#include "base/modal.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QSysInfo>
#include <QThread>
#include <sys/resource.h>

namespace {

constexpr int Lines = 65000;
constexpr int Cols = 10;

// Report lines as the period reports print them: date, ticket number, type,
// customer, store, amounts with thousands separators, a state, a remark.
class BenchRows : public ReportRows {
public:
    int RowCount() const override { return Lines; }
    int ColCount() const override { return Cols; }
    QString Text(int r, int c) const override
    {
        switch (c) {
        case 0: return QStringLiteral("2024/%1/%2").arg(r % 12 + 1, 2, 10, QLatin1Char('0')).arg(r % 28 + 1, 2, 10, QLatin1Char('0'));
        case 1: return QStringLiteral("TK%1").arg(r * 7919 % 100000000, 8, 10, QLatin1Char('0'));
        case 2: return QStringLiteral("禮券%1").arg(r % 40);
        case 3: return QStringLiteral("客戶名稱%1號").arg(r % 900);
        case 4: return QStringLiteral("S%1").arg(r % 130, 3, 10, QLatin1Char('0'));
        case 5: return QLocale(QLocale::English).toString(500 + r % 20 * 100);
        case 6: return QLocale(QLocale::English).toString(qlonglong(r) * 37 % 2000000);
        case 7: return r % 3 ? QStringLiteral("已回收") : QStringLiteral("未回收");
        case 8: return QStringLiteral("  %1  ").arg(r % 17);
        default: return r % 5 ? QString() : QStringLiteral("備註: 換券 %1 張").arg(r % 9);
        }
    }
};

// The same lines for the Python baseline (kept in step with BenchRows::Text).
const char *PythonCsv = R"PY(
import csv, sys, time, resource
t0 = time.monotonic()
with open(sys.argv[1], "w", encoding="cp950", newline="") as f:
    w = csv.writer(f, lineterminator="\r\n")
    for r in range(65000):
        w.writerow(["2024/%02d/%02d" % (r % 12 + 1, r % 28 + 1), "TK%08d" % (r * 7919 % 100000000),
                    "禮券%d" % (r % 40), "客戶名稱%d號" % (r % 900), "S%03d" % (r % 130),
                    "{:,}".format(500 + r % 20 * 100), "{:,}".format(r * 37 % 2000000),
                    "已回收" if r % 3 else "未回收", "  %d  " % (r % 17),
                    "" if r % 5 else "備註: 換券 %d 張" % (r % 9)])
print("%.3f %d" % (time.monotonic() - t0, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
)PY";

long ChildrenPeakKB()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_maxrss;
}

// One writer in this process: prints "seconds peakKB baseKB bytes".
int RunOne(const QString &mode, const QString &file)
{
    UseScriptedModal();   // a refusal would show a message: record it instead of blocking
    BenchRows rows;
    long base = ProcStatusKB("VmRSS");
    QElapsedTimer t;
    t.start();
    bool ok = mode == QLatin1String("csv") ? SaveCSV(rows, file) : Save2XLS(rows, file);
    double secs = t.nsecsElapsed() / 1e9;
    if (!ok)
        return 1;
    QTextStream(stdout) << QString::asprintf("%.3f %ld %ld %lld\n", secs, ProcStatusKB("VmHWM"), base, QFileInfo(file).size());
    return 0;
}

QStringList Run(const QString &program, const QStringList &args, double *secs = nullptr)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    if (secs)
        *secs = t.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')).first().split(QLatin1Char(' '));
}


} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");   // no window is ever shown
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() >= 3)
        return RunOne(args[1], args[2]);

    QTemporaryDir dir;
    QString self = app.applicationFilePath();
    QString ourCsv = dir.path() + QStringLiteral("/ours.csv"), ourXls = dir.path() + QStringLiteral("/ours.xls");
    QString pyCsv = dir.path() + QStringLiteral("/baseline.csv");

    QStringList csv = Run(self, {QStringLiteral("csv"), ourCsv});
    QStringList xls = Run(self, {QStringLiteral("xls"), ourXls});
    QStringList py = Run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(PythonCsv), pyCsv});
    double loSecs = 0;
    Run(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/lo"),
                                    QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xls"),
                                    QStringLiteral("--outdir"), dir.path() + QStringLiteral("/lo-out"), pyCsv},
        &loSecs);
    long loPeak = ChildrenPeakKB();
    QString loXls = dir.path() + QStringLiteral("/lo-out/baseline.xls");

    // what we wrote must read back: the baseline tools' readers count the rows
    QStringList check = Run(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, xlrd; print(xlrd.open_workbook(sys.argv[1], logfile=sys.stderr).sheet_by_name('REPORT').nrows)"),
         ourXls});
    auto bytes = [](const QString &f) {
        QFile file(f);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    bool sameCsv = bytes(ourCsv) == bytes(pyCsv);

    QTextStream out(stdout);
    out << "Export of " << Lines << " lines x " << Cols << " cells (" << QSysInfo::prettyProductName() << ", "
        << QThread::idealThreadCount() << " cores)\n\n";
    out << "| work | ours: time s | ours: peak MB (before writing) | file MB | baseline | baseline: time s | baseline: peak MB | ratio ours/baseline |\n";
    out << "|---|---:|---:|---:|---|---:|---:|---:|\n";
    auto row = [&](const QString &work, const QStringList &r, const QString &baseline, double bSecs, long bPeak) {
        double secs = r[0].toDouble();
        out << "| " << work << " | " << QString::number(secs, 'f', 2) << " | " << Mb(r[1].toLong()) << " (" << Mb(r[2].toLong())
            << ") | " << QString::number(r[3].toLongLong() / 1048576.0, 'f', 1) << " | " << baseline << " | "
            << QString::number(bSecs, 'f', 2) << " | " << Mb(bPeak) << " | " << QString::number(secs / bSecs, 'f', 2) << " |\n";
    };
    row(QStringLiteral("CSV, code page 950"), csv, QStringLiteral("python3 csv module, cp950"), py[0].toDouble(), py[1].toLong());
    row(QStringLiteral("XLS (BIFF8), no template"), xls, QStringLiteral("LibreOffice headless CSV to xls"), loSecs, loPeak);
    out << "\nxlrd reads " << check.first() << " rows back from our workbook (65,001 expected: the column names and the lines); "
        << "our CSV and Python's are " << (sameCsv ? "byte for byte the same" : "DIFFERENT") << ".\n";
    return check.first().toInt() == Lines + 1 && sameCsv ? 0 : 1;
}
