// The activity log's share of a report that logs its statements: every
// statement of a statement trace that report K or L logs (the redeemed-count
// and range queries) written with WriteLog, as the report writes them, into
// a fresh LOG folder under the start-up limit of 1000 KB.
//
//   bench_writelog TRACE
//
// Prints the time, the number of records, the bytes written and the sizes the
// log and its .Bak are left with (neither more than the limit and one record).
#include "benchsupport.h"
#include "base/errlog.h"
#include "base/globals.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_writelog TRACE\n");
        return 3;
    }
    QFile trace(QString::fromLocal8Bit(argv[1]));
    if (!trace.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    QStringList logged;
    for (const QString &s : QString::fromUtf8(trace.readAll()).split(QStringLiteral("\n;\n"))) {
        const QString st = s.trimmed();
        if (st.startsWith(QStringLiteral("select count(*) as TKCount")) && st.contains(QStringLiteral("tkdateu")))
            logged << st;
    }
    QTemporaryDir dir;
    gLogFile = dir.path() + QStringLiteral("/QS412.LOG");
    TrimLogFile(1000);

    qint64 bytes = 0;
    for (const QString &st : logged)
        bytes += QStringLiteral("yyyy-MM-dd HH:mm:ss => \r\n").size() + st.toUtf8().size();
    QElapsedTimer clock;
    clock.start();
    for (const QString &st : logged)
        WriteLog(st);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 log = QFileInfo(gLogFile).size(), bak = QFileInfo(gLogFile + QStringLiteral(".Bak")).size();
    std::printf("records %lld  seconds %.3f  per-record-us %.1f  written-MB %.1f  log-KB %lld  bak-KB %lld\n",
                qlonglong(logged.size()), seconds, logged.isEmpty() ? 0.0 : seconds * 1e6 / logged.size(), bytes / 1048576.0,
                log / 1024, bak / 1024);
    return 0;
}
