// Generates the tickets of one batch of 100,000 numbers through the "設定"
// page's button, on SQLite and on PostgreSQL, beside the statement trace of
// the same run replayed by sqlite3 / psql (the baseline for the same work).
//
//   bench_generation [sqlite|pg|all] [rounds]
//
// PostgreSQL is reached through the QS412_PG_* variables of scripts/pg-start.
// Each run of ours is a process of its own (peak memory is that run's, and
// the trace, switched on by the environment, belongs to one run only); every
// run and every replay starts from a fresh database holding the batch row.
#include "benchsupport.h"
#include "db/basADODB.h"
#include "db/dbglobals.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "base/modal.h"
#include "tickets/tkschema.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>

namespace {
// GA00000 to GA99999: every five-digit serial once
const char *const FirstNo = "GA00000";
// FirstNo to LastNo spans 100,000 serials, matching Tickets.
const char *const LastNo = "GA99999";
constexpr int Tickets = 100000;

// A fresh database of the backend with the ticket tables and the batch row;
// returns its connection string ("" on failure).
QString freshDatabase(const QString &backend, const QString &dir, int serial)
{
    QString cs;
    if (backend == "sqlite") {
        // The serial in the file name gives every run and replay a file of its own.
        const QString path = dir + QStringLiteral("/gen%1.db").arg(serial);
        // An empty file is created so that the driver opens a new, empty database.
        QFile::remove(path);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.close();
        cs = QStringLiteral("DRIVER={SQLite3 ODBC Driver};Database=") + path + ";";
    } else {
        AdoConnection admin;
        if (!ConnectADO(PgString("postgres"), admin))
            return {};
        const QString name = QStringLiteral("bench_generation_%1").arg(serial);
        // The database is dropped and created again, so nothing from an earlier run is left in it.
        admin.Execute("DROP DATABASE IF EXISTS " + name);
        admin.Execute("CREATE DATABASE " + name);
        cs = PgString(name);
    }
    AdoConnection cn;
    if (!ConnectADO(cs, cn))
        return {};
    CreateTicketSchema(cn, TkSchemaScope::WithoutSales);
    // The batch row the button generates from. The amount works out as 100,000 × 475 = 47,500,000,
    // which fits in an int.
    cn.Execute(QStringLiteral("INSERT INTO TK_H (CSNO, TKBatch, TKType, TKDscp, TKNoB, TKNoE, TKDateS, TKCount, TKPrice, TKAmt, StoreID)"
                              " VALUES ('C01', 'B1', 'A', '禮券500', '%1', '%2', '2024-04-01', %3, 500, %4, 'S01')")
                   .arg(QLatin1String(FirstNo), QLatin1String(LastNo))
                   .arg(Tickets)
                   .arg(Tickets * 475));
    return cs;
}

// Returns -1 when the connection fails, which never equals Tickets.
long countTickets(const QString &cs)
{
    AdoConnection cn;
    if (!ConnectADO(cs, cn))
        return -1;
    return cn.OpenRecordset("SELECT count(*) FROM TK_I").Text(0).toLong();
}

// ---- the child: one press of the button on the main window ----

struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false lets every paint through. The filter only counts.
        return false;
    }
};

int runGeneration(const QString &cs)
{
    ScriptedModal &m = UseScriptedModal();
    if (!ConnectADO(cs, gCN)) {
        std::printf("cannot open the database\n");
        return 1;
    }
    SetDBType(&gCN, cs);
    fmQS412 form;
    // This tab is selected before show, so the page holding the button is the one drawn.
    form.tabPage->setCurrentIndex(4);
    form.show();
    // Waits at most 200 rounds of 10 ms (about 2 s) for the window to be exposed, so paints during
    // the press are real paints.
    for (int i = 0; i < 200 && !(form.windowHandle() && form.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    PaintCount paints;
    // Only the status panel's paints are counted.
    form.elaMsg->installEventFilter(&paints);
    form.textTKBatch->setText("B1");
    form.txtUStoreID4->setText("S01");
    const long startKB = ProcStatusKB("VmHWM");
    QElapsedTimer t;
    t.start();
    m.answers.enqueue(QStringLiteral("cmdOK"));   // the question before the writing
    form.cmdGenDetail->click();
    const double s = t.nsecsElapsed() / 1e9;
    // mid(1) drops the first message, which is the question answered with cmdOK. Spaces become '_'
    // so runChild reads the message list as one field.
    std::printf("RESULT %.3f %ld %ld %d %s\n", s, ProcStatusKB("VmHWM"), startKB, paints.paints,
                qPrintable(m.Messages().mid(1).join('/').replace(' ', '_')));
    gCN.Close();
    return 0;
}

// ---- the parent ----

struct Ours {
    double seconds = -1;
    long peakKB = 0, startKB = 0;
    int paints = 0;
    QString messages;
};

Ours runChild(const QString &cs, const QString &trace)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    if (trace.isEmpty())
        e.remove("QS412_SQL_TRACE");
    else
        e.insert("QS412_SQL_TRACE", trace);
    p.setProcessEnvironment(e);
    // --run routes the child to runGeneration.
    p.start(QCoreApplication::applicationFilePath(), {"--run", cs});
    p.waitForFinished(-1);
    Ours o;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("RESULT ")) {
            QList<QByteArray> f = line.split(' ');
            o.seconds = f.value(1).toDouble();
            o.peakKB = f.value(2).toLong();
            o.startKB = f.value(3).toLong();
            o.paints = f.value(4).toInt();
            o.messages = QString::fromUtf8(f.value(5));
        }
    if (o.seconds < 0)
        std::printf("run failed: %s\n", p.readAllStandardError().constData());
    return o;
}

// dbPath is used only for SQLite, and cs only for PostgreSQL.
double replay(const QString &backend, const QString &cs, const QString &dbPath, const QString &trace)
{
    QProcess p;
    p.setStandardInputFile(trace);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    if (backend == "sqlite") {
        t.start();
        // -bail stops sqlite3 at the first error.
        p.start("sqlite3", {"-bail", dbPath});
    } else {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("PGPASSWORD", Env("QS412_PG_PASSWORD"));
        p.setProcessEnvironment(e);
        // The database name is taken from cs, between "DATABASE=" and the next ';'.
        const QString db = cs.section("DATABASE=", 1).section(';', 0, 0);
        t.start();
        p.start("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", Env("QS412_PG_HOST"), "-p", Env("QS412_PG_PORT", "5432"),
                         "-U", Env("QS412_PG_USER", "postgres"), "-d", db});
    }
    p.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0)
        std::printf("replay failed: %s\n", p.readAllStandardError().constData());
    return s;
}

int bench(const QString &backend, int rounds)
{
    // A missing PostgreSQL setup skips the backend and returns 0 instead of failing.
    if (backend == "pg" && Env("QS412_PG_HOST").isEmpty()) {
        std::printf("pg: QS412_PG_HOST not set (eval \"$(scripts/pg-start)\"), skipped\n");
        return 0;
    }
    QTemporaryDir dir;
    int serial = 0;
    const QString trace = dir.filePath(backend + ".trace.sql");
    const QString label = backend == "sqlite" ? "SQLite" : "PostgreSQL";

    // the traced run only provides the statements to replay
    QString cs = freshDatabase(backend, dir.path(), ++serial);
    if (cs.isEmpty()) {
        std::printf("%s: cannot create the database\n", qPrintable(label));
        return 1;
    }
    Ours traced = runChild(cs, trace);
    if (countTickets(cs) != Tickets) {
        std::printf("%s: the traced run wrote %ld tickets (%s)\n", qPrintable(label), countTickets(cs), qPrintable(traced.messages));
        return 1;
    }

    std::vector<double> ourTimes, replayTimes;
    Ours best;
    int status = 0;
    for (int r = 0; r < rounds; ++r) {
        // Each round uses two fresh databases: ours on serial 2r+2 and the replay on 2r+3. Both
        // start with only the batch row.
        cs = freshDatabase(backend, dir.path(), ++serial);
        Ours o = runChild(cs, {});
        // Our run must both write every ticket and show the exact completion message, with spaces
        // as underscores.
        if (countTickets(cs) != Tickets || o.messages != QStringLiteral("作業完成,_共產生_%1_張票券").arg(Tickets)) {
            std::printf("%s: our run wrote %ld tickets, said %s\n", qPrintable(label), countTickets(cs), qPrintable(o.messages));
            status = 1;
        }
        ourTimes.push_back(o.seconds);
        if (best.seconds < 0 || o.seconds < best.seconds)
            best = o;

        cs = freshDatabase(backend, dir.path(), ++serial);
        replayTimes.push_back(replay(backend, cs, dir.filePath(QStringLiteral("gen%1.db").arg(serial)), trace));
        // The replay is checked the same way, so that it did the same work.
        if (countTickets(cs) != Tickets) {
            std::printf("%s: the replay wrote %ld tickets\n", qPrintable(label), countTickets(cs));
            status = 1;
        }
    }
    const double ours = *std::min_element(ourTimes.begin(), ourTimes.end());
    const double base = *std::min_element(replayTimes.begin(), replayTimes.end());
    QFile tf(trace);
    std::printf("%s: %d tickets, trace of %lld bytes, status panel painted %d times\n", qPrintable(label), Tickets,
                tf.size(), best.paints);
    PrintRow(qPrintable("ours: cmdGenDetail, " + label), ours, best.peakKB);
    std::printf("%-52s %9s    %8.1f MB before the press\n", "", "", best.startKB / 1024.0);
    PrintRow(qPrintable("baseline: trace replayed by " + QString(backend == "sqlite" ? "sqlite3" : "psql")), base, 0);
    PrintAgainstBaseline(ourTimes, replayTimes);
    // All the PostgreSQL databases this backend made, numbered 1 to serial, are dropped.
    if (backend == "pg") {
        AdoConnection admin;
        if (ConnectADO(PgString("postgres"), admin))
            for (int i = 1; i <= serial; ++i)
                admin.Execute(QStringLiteral("DROP DATABASE IF EXISTS bench_generation_%1").arg(i));
    }
    return status;
}
} // namespace

int main(int argc, char **argv)
{
    return BenchMain(argc, argv, [](const QStringList &args) {
        if (args.value(1) == "--run")
            return runGeneration(args.value(2));
        const QString which = args.value(1, "all");
        // Rounds default to 3 and are at least 1.
        const int rounds = std::max(1, args.value(2, "3").toInt());
        int status = 0;
        // OR-ing the statuses makes a failure on either backend fail the whole run.
        for (const char *b : {"sqlite", "pg"})
            if (which == "all" || which == b)
                status |= bench(QString::fromLatin1(b), rounds);
        return status;
    });
}
