#pragma once
// Timing and memory readings shared by the benchmarks.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <ctime>
#include <utility>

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
