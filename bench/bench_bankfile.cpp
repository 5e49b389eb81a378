// The bank's cancellation file at headquarters scale: "轉台新註銷檔" pressed
// on the main window (offscreen) over a period of about 10,000 and of about
// 100,000 redeemed tickets, beside the statement trace of the same run
// replayed by psql (the baseline for the same work: the same statements on
// the same server, result rows thrown away).
//
//   bench_bankfile [rounds]
//
// PostgreSQL is reached through the QS412_PG_* variables. The data is
// generated once into the database bench_bank (gen-demo-data, 1,000,000
// tickets, 100,000 redeemed in May 2024) and kept for later runs; drop it to
// generate it again. Each run of ours is a process of its own, so its peak
// memory (VmHWM) is that run's: the two periods show whether memory grows
// with the number of records.
#include "benchsupport.h"
#include "db/basADODB.h"
#include "db/basParam.h"
#include "db/dbglobals.h"
#include "mainwindow/fmQS412.h"
#include "reports/period/periodreports.h"
#include "base/modal.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>

namespace {
// QS412_BENCH_DB names another headquarters database of the same shape (the
// one of bench/hq.py, say), used as it is.
const QByteArray DatabaseName = qEnvironmentVariableIsEmpty("QS412_BENCH_DB") ? QByteArray("bench_bank") : qgetenv("QS412_BENCH_DB");
// Database points into DatabaseName's buffer. Both are namespace-scope constants initialised in
// order, so the pointer stays valid for the whole program.
const char *const Database = DatabaseName.constData();
// This is the row count prepare expects in TK_I. For the default database, any other count makes
// prepare generate the data again.
constexpr long Tickets = 1000000;

// The database of the benchmark, generated when it is not there yet.
bool prepare(const QString &cs)
{
    {
        // The admin connection goes to the postgres database, because the benchmark database may
        // not exist yet. Its scope ends before the benchmark database is opened.
        AdoConnection admin;
        if (!ConnectADO(PgString("postgres"), admin))
            return false;
        // EOF_ on the pg_database lookup means no row came back, so the database is created. An
        // existing database is left as it is.
        if (admin.OpenRecordset(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(QLatin1String(Database))).EOF_())
            admin.Execute(QStringLiteral("CREATE DATABASE %1").arg(QLatin1String(Database)));
    }
    {
        AdoConnection cn;
        if (!ConnectADO(cs, cn))
            return false;
        try {
            // If TK_I is missing, the query throws. The catch swallows that, and control falls
            // through to generation.
            const long have = cn.OpenRecordset(QStringLiteral("SELECT count(*) FROM TK_I")).Text(0).toLong();
            // The default database is reused only with exactly Tickets rows, so a half-generated
            // one of 400,000 rows is generated again. A database named by QS412_BENCH_DB is used
            // as soon as it holds any tickets.
            if (have == Tickets || (have > 0 && !qEnvironmentVariableIsEmpty("QS412_BENCH_DB")))
                return true;
        } catch (const std::exception &) {
        }
    }
    // The flush puts this line out before the generator's output, which is forwarded to the same
    // stdout.
    std::printf("generating %ld tickets into %s (once)...\n", Tickets, Database);
    std::fflush(stdout);
    QProcess gen;
    // ForwardedChannels passes the generator's output straight through instead of buffering it
    // here.
    gen.setProcessChannelMode(QProcess::ForwardedChannels);
    // The generator is found relative to this binary's directory. The fixed seed 1 and --replace
    // make every generation produce the same data.
    gen.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/gen-demo-data/gen-demo-data"),
              {"--pg", cs, "--replace", "--tickets", QString::number(Tickets), "--stores", "120", "--end", "2024-06-30",
               "--redeemed-in", "2024-05=100000", "--seed", "1"});
    // A timeout of -1 waits for as long as generation takes.
    gen.waitForFinished(-1);
    return gen.exitCode() == 0;
}

// ---- the child: one press of the button ----

int runTransfer(const QString &cs, const QString &dateB, const QString &dateE, const QString &out)
{
    // Dialogs are answered from m.answers instead of blocking. The messages they showed are kept
    // for Messages().
    ScriptedModal &m = UseScriptedModal();
    if (!ConnectADO(cs, gCN)) {
        std::printf("cannot open the database\n");
        return 1;
    }
    SetDBType(&gCN, cs);
    // These globals are set before fmQS412 is constructed, so the form sees them from its
    // construction on.
    gHeadquartersConnected = true;
    fmQS412 form;
    form.textDateB->setText(dateB);
    form.textDateE->setText(dateE);
    // The press's first question is answered with the output path.
    m.answers.enqueue(out);
    // VmHWM before the press is the peak reached by start-up and building the form. It is printed
    // beside the final peak so the press's own share can be seen.
    const long startKB = ProcStatusKB("VmHWM");
    QElapsedTimer t;
    t.start();
    // click() runs the handler to its end before returning, so the elapsed time covers the whole
    // transfer.
    form.cmd2TaiShinFile->click();
    const double s = t.nsecsElapsed() / 1e9;
    QString said = m.Messages().join('/');
    // The messages become a single field with no spaces (spaces to '_', line breaks to '/'),
    // because runChild splits the line on spaces and reads field 5.
    std::printf("RESULT %.3f %ld %ld %d %s\n", s, ProcStatusKB("VmHWM"), startKB, int(gTaiShinFileWritten),
                qPrintable(said.replace(' ', '_').replace("\r\n", "/")));
    gCN.Close();
    return 0;
}

// ---- the parent ----

struct Ours {
    // A value of -1 means no RESULT line was read. runChild and bench test it for that.
    double seconds = -1;
    long peakKB = 0, startKB = 0;
    bool written = false;
    QString messages;
};

Ours runChild(const QString &cs, const QString &dateB, const QString &dateE, const QString &out, const QString &trace)
{
    // The old file is removed so that a run which writes nothing cannot leave the previous run's
    // file to be counted.
    QFile::remove(out);
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Only the traced run gets QS412_SQL_TRACE. Removing it keeps an inherited value from tracing
    // the timed runs.
    if (trace.isEmpty())
        e.remove("QS412_SQL_TRACE");
    else
        e.insert("QS412_SQL_TRACE", trace);
    p.setProcessEnvironment(e);
    // The same executable is started with --run, which main routes to runTransfer.
    p.start(QCoreApplication::applicationFilePath(), {"--run", cs, dateB, dateE, out});
    p.waitForFinished(-1);
    Ours o;
    // Other output is ignored. If several RESULT lines appear, the last one wins.
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("RESULT ")) {
            QList<QByteArray> f = line.split(' ');
            o.seconds = f.value(1).toDouble();
            o.peakKB = f.value(2).toLong();
            o.startKB = f.value(3).toLong();
            o.written = f.value(4) == "1";
            o.messages = QString::fromUtf8(f.value(5));
        }
    // If seconds is still -1, the child printed no RESULT line.
    if (o.seconds < 0)
        std::printf("run failed: %s\n", p.readAllStandardError().constData());
    return o;
}

double replay(const QString &trace)
{
    QProcess p;
    // The trace file is fed to psql as its input. Result rows go to the null device, so printing
    // them costs nothing.
    p.setStandardInputFile(trace);
    p.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // PGPASSWORD lets psql connect without prompting.
    e.insert("PGPASSWORD", Env("QS412_PG_PASSWORD"));
    p.setProcessEnvironment(e);
    QElapsedTimer t;
    t.start();
    // -X skips any psqlrc, and ON_ERROR_STOP makes psql stop and exit non-zero at the first
    // failing statement. The time includes psql's start-up and connection.
    p.start("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", Env("QS412_PG_HOST"), "-p", Env("QS412_PG_PORT", "5432"), "-U",
                     Env("QS412_PG_USER", "postgres"), "-d", QString::fromLatin1(Database)});
    p.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    // A failed replay is reported, but its time is still returned.
    if (p.exitCode() != 0)
        std::printf("replay failed: %s\n", p.readAllStandardError().constData());
    return s;
}

// The floor: bench_bankfile_floor, the same statement and records through
// libpq alone; its whole time after connecting. Its file must equal ours.
double floorRun(const QString &dateB, const QString &dateE, const QString &out, const QString &ours)
{
    QProcess p;
    const QString conninfo = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                                 .arg(Env("QS412_PG_HOST"), Env("QS412_PG_PORT", "5432"), Env("QS412_PG_USER", "postgres"),
                                      Env("QS412_PG_PASSWORD"), QString::fromLatin1(Database));
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bankfile_floor"),
            {conninfo, QString(dateB).replace('/', '-'), QString(dateE).replace('/', '-'), out, QStringLiteral("12345678")});
    p.waitForFinished(-1);
    // The floor prints "FLOOR total client records amount". Field 1, the time after connecting, is
    // returned.
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    QFile a(out), b(ours);
    // The floor's file is compared whole with the file of this round's run. Any failure or
    // difference gives -1.
    if (p.exitCode() != 0 || f.value(0) != "FLOOR" || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) ||
        a.readAll() != b.readAll()) {
        std::printf("floor failed or wrote another file: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return f.value(1).toDouble();
}

int bench(int rounds)
{
    // Without a host there is nothing to connect to, so bench returns 1.
    if (Env("QS412_PG_HOST").isEmpty()) {
        std::printf("QS412_PG_HOST not set: nothing to measure\n");
        return 1;
    }
    const QString cs = PgString(QString::fromLatin1(Database));
    if (!prepare(cs)) {
        std::printf("cannot prepare %s\n", Database);
        return 1;
    }
    {
        AdoConnection cn;
        ConnectADO(cs, cn);
        // Deleting before inserting leaves exactly one TaxNo row, however many runs came before.
        cn.Execute(QStringLiteral("DELETE FROM xxPARAM WHERE ParamID = 'TaxNo'"));
        cn.Execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('TaxNo', '12345678')"));
        // ANALYZE refreshes the planner statistics after generation, so every run is planned on
        // current statistics.
        cn.Execute(QStringLiteral("ANALYZE"));
    }
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("bank.txt"));
    int status = 0;
    struct Case {
        const char *name, *dateB, *dateE;
    };
    // The two periods are May 1–3 (about 10,000 records) and all of May (about 100,000).
    for (const Case &c : {Case{"May 1-3", "2024/05/01", "2024/05/03"}, Case{"May", "2024/05/01", "2024/05/31"}}) {
        const QString trace = dir.filePath(QStringLiteral("trace.sql"));
        // The trace is removed first so that nothing from the previous case is left in it.
        QFile::remove(trace);
        Ours traced = runChild(cs, c.dateB, c.dateE, out, trace);
        // Each record is 36 bytes plus CR LF, so a file of 380,000 bytes holds 10,000 records.
        const long records = QFile(out).size() / 38;
        // A size that is not a multiple of 38 is not made of whole records.
        if (!traced.written || QFile(out).size() % 38 != 0) {
            std::printf("%s: the traced run wrote no file (%s)\n", c.name, qPrintable(traced.messages));
            return 1;
        }
        std::vector<double> ourTimes, replayTimes, floorTimes;
        Ours best;
        for (int r = 0; r < rounds; ++r) {
            Ours o = runChild(cs, c.dateB, c.dateE, out, {});
            // Each timed run must match the traced run's size. A mismatch sets status to 1, but
            // the rounds go on.
            if (!o.written || QFile(out).size() != records * 38) {
                std::printf("%s: run %d wrote %lld bytes (%s)\n", c.name, r, QFile(out).size(), qPrintable(o.messages));
                status = 1;
            }
            ourTimes.push_back(o.seconds);
            // The fastest run is kept for its memory figures.
            if (best.seconds < 0 || o.seconds < best.seconds)
                best = o;
            replayTimes.push_back(replay(trace));
            // The floor writes floor.txt and compares it with out as this round's run left it.
            floorTimes.push_back(floorRun(c.dateB, c.dateE, dir.filePath(QStringLiteral("floor.txt")), out));
        }
        // Each side is represented by its best time.
        const double ours = *std::min_element(ourTimes.begin(), ourTimes.end());
        const double base = *std::min_element(replayTimes.begin(), replayTimes.end());
        std::printf("%s (%s-%s): %ld records, %lld bytes\n", c.name, c.dateB, c.dateE, records, QFile(out).size());
        PrintRow("ours: cmd2TaiShinFile, PostgreSQL", ours, best.peakKB);
        std::printf("%-52s %9s    %8.1f MB before the press\n", "", "", best.startKB / 1024.0);
        PrintRow("baseline: trace replayed by psql", base, 0);
        const double floor = *std::min_element(floorTimes.begin(), floorTimes.end());
        PrintRow("floor: libpq alone, same statement and records (C)", floor, 0);
        std::printf("ratio ours / floor: %.2f best of %d\n", ours / floor, rounds);
        PrintAgainstBaseline(ourTimes, replayTimes);
    }
    return status;
}
} // namespace

int main(int argc, char **argv)
{
    return BenchMain(argc, argv, [](const QStringList &args) {
        // Child mode expects its arguments as "--run cs dateB dateE out".
        if (args.value(1) == "--run")
            return runTransfer(args.value(2), args.value(3), args.value(4), args.value(5));
        // Rounds default to 3, and "0" or a non-number becomes 1.
        return bench(std::max(1, args.value(1, "3").toInt()));
    });
}
