#pragma once
// Timing and memory readings shared by the benchmarks.
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <cstdio>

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
