#pragma once
// Timing and memory readings shared by the benchmarks.
#include <QApplication>
#include <algorithm>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
inline long ProcStatusKB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toLong();
    return -1;
}

inline void PrintRow(const char *what, double seconds, long peakKB)
{
    std::printf("%-52s %9.2f s  %8.1f MB peak\n", what, seconds, peakKB / 1024.0);
    std::fflush(stdout);
}

// The process's CPU time (user and system), which a busy machine disturbs less than the wall time.
inline double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs a program to its end (a failure ends the benchmark); the words of its first output line.
inline QStringList RunProgram(const QString &program, const QStringList &args, const QString &dir = {})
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

// The best of `runs` runs of a program, by the number in column `by` of its output line.
inline QStringList BestRun(const QString &program, const QStringList &args, int runs, int by)
{
    QStringList best;
    for (int i = 0; i < runs; ++i) {
        const QStringList r = RunProgram(program, args);
        if (best.isEmpty() || r[by].toDouble() < best[by].toDouble())
            best = r;
    }
    return best;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Our times against the baseline's (its trace replayed), best and median,
// every run listed: how far one quick or slow run on a shared machine moved them.
inline void PrintAgainstBaseline(const std::vector<double> &ours, const std::vector<double> &replays)
{
    std::printf("ratio ours / baseline: %.2f best of %d, %.2f median (all ours:",
                *std::min_element(ours.begin(), ours.end()) / *std::min_element(replays.begin(), replays.end()), int(ours.size()),
                Median(ours) / Median(replays));
    for (double s : ours)
        std::printf(" %.2f", s);
    std::printf(", all replays:");
    for (double s : replays)
        std::printf(" %.2f", s);
    std::printf(")\n\n");
    std::fflush(stdout);
}

// A line of the report's CSV as its cells; a quoted cell such as "1,500" is one cell.
inline QStringList CsvCells(const QString &line)
{
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (QChar ch : line) {
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        else if (ch == QLatin1Char(',') && !quoted)
            cells << std::exchange(cell, QString());
        else
            cell += ch;
    }
    cells << cell;
    return cells;
}

// The one-minute load average: how far to trust the wall times of a shared machine.
inline QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0) : QStringLiteral("?");
}

// Kilobytes as megabytes with one decimal, as the tables print them.
inline QString Mb(long kb) { return QString::number(kb / 1024.0, 'f', 1); }

// A benchmark's main: the application (offscreen unless QT_QPA_PLATFORM names
// a platform) and the benchmark on its arguments; what it throws ends it with
// "failed: …" and exit status 1. The benchmarks run their measured work in
// processes of their own through the same program: `bench` tells those runs
// from the whole by the arguments.
inline int BenchMain(int argc, char **argv, const std::function<int(const QStringList &args)> &bench)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        return bench(app.arguments());
    } catch (const std::exception &e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
}

// An environment variable, or `def` when it is not set.
inline QString Env(const char *name, const char *def = "") { return qEnvironmentVariable(name, QString::fromLatin1(def)); }

// A database of the PostgreSQL server that QS412_PG_HOST, QS412_PG_PORT,
// QS412_PG_USER and QS412_PG_PASSWORD name (scripts/pg-start prints them).
inline QString PgString(const QString &database)
{
    return QStringLiteral("DRIVER={PostgreSQL Unicode};DATABASE=%1;SERVER=%2;PORT=%3;UID=%4;PWD=%5;")
        .arg(database, Env("QS412_PG_HOST"), Env("QS412_PG_PORT", "5432"), Env("QS412_PG_USER", "postgres"),
             Env("QS412_PG_PASSWORD"));
}

// The build folder the benchmark runs from (build/bench/..), where the tools are.
inline QString BuildDir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/.."); }

// Report A of May 2024 at headquarters scale in DIR, made when missing: one
// store's SQLite database (store.db) holding a headquarters month, about
// 100,000 redeemed tickets, and the batch runner's files of the report, each
// output option with its file (--csv FILE, --data FILE).
inline void ReportAMonth(const QString &dir, const QStringList &outputs)
{
    if (!QFile::exists(dir + QStringLiteral("/store.db")))
        RunProgram(BuildDir() + QStringLiteral("/tools/gen-demo-data/gen-demo-data"),
            {QStringLiteral("--sqlite"), dir + QStringLiteral("/store.db"), QStringLiteral("--replace"), QStringLiteral("--stores"), QStringLiteral("1"),
             QStringLiteral("--tickets"), QStringLiteral("150000"), QStringLiteral("--end"), QStringLiteral("2024-06-30"),
             QStringLiteral("--redeemed-in"), QStringLiteral("2024-05=108000"), QStringLiteral("--seed"), QStringLiteral("1")});
    for (int i = 1; i < outputs.size(); i += 2)
        if (!QFile::exists(outputs[i])) {
            RunProgram(BuildDir() + QStringLiteral("/tools/qs412-report/qs412-report"),
                QStringList{QStringLiteral("--connect"), QStringLiteral("DRIVER={SQLite3 ODBC Driver};Database=store.db;"), QStringLiteral("--button"),
                            QStringLiteral("cmdPrint1"), QStringLiteral("--field"), QStringLiteral("textDateB=2024/05/01"), QStringLiteral("--field"),
                            QStringLiteral("textDateE=2024/05/31")} + outputs,
                dir);
            return;
        }
}
