// gen-demo-data: writes the ticket database of a made-up chain, for the demo
// and the benchmarks.
//
//   gen-demo-data --sqlite FILE            a store database (SQLite), the demo's DAT/store.db
//   gen-demo-data --pg CONNSTR             the headquarters database (PostgreSQL, loaded with COPY);
//                                          CONNSTR as the program takes it, e.g.
//                                          "DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;SERVER=127.0.0.6;PORT=5432;UID=postgres;PWD=...;"
//
// The same seed and end date always give the same rows.
#include "model.h"
#include "sink.h"
#include "db/basADODB.h"
#include "tickets/tkschema.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>

namespace {
// Prints the reason after the tool's name on stderr and exits with status 2; being noreturn, it
// lets each check below end in a single call.
[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "gen-demo-data: %s\n", qPrintable(why));
    std::exit(2);
}

// Reads an option as a whole number and dies unless it parses and lies within lo..hi, both ends
// included: --stores 0 and --stores 12x both stop the run.
long number(const QCommandLineParser &p, const QString &name, long lo, long hi)
{
    bool ok = false;
    long v = p.value(name).toLong(&ok);
    if (!ok || v < lo || v > hi)
        die(QStringLiteral("--%1 wants a whole number from %2 to %3").arg(name).arg(lo).arg(hi));
    return v;
}

// hotLast is the day before the next month's first, so --redeemed-in 2024-05 gives 2024-05-31;
// with no such month the hot count is not printed.
void summary(const Model &m, double genSecs, double loadSecs)
{
    long redeemed = 0, voided = 0, outstanding = 0, hot = 0;
    const int hotLast = m.opt.hotMonthFirst ? int(QDate::fromJulianDay(m.opt.hotMonthFirst).addMonths(1).toJulianDay()) - 1 : 0;
    for (const Ticket &t : m.tickets) {
        redeemed += t.state == Redeemed;
        voided += t.state == Voided;
        outstanding += t.state == Outstanding;
        hot += t.state == Redeemed && t.dateU >= m.opt.hotMonthFirst && t.dateU <= hotLast;
    }
    // The batch count leaves out one batch, matching the single orphan batch the model always
    // adds; the two zone-XXX sellers are not in the store count.
    std::printf("stores %d (+2 in zone XXX), batches %zu, tickets %zu: redeemed %ld, voided %ld, outstanding %ld; log entries %zu\n",
                m.opt.stores, m.batches.size() - 1, m.tickets.size(), redeemed, voided, outstanding, m.log.size());
    if (m.opt.hotMonthFirst)
        std::printf("redeemed in %s: %ld\n", qPrintable(QDate::fromJulianDay(m.opt.hotMonthFirst).toString(QStringLiteral("yyyy-MM"))), hot);
    std::printf("own store %s, business date %s; generated in %.1f s, written in %.1f s\n", m.sellers[m.own].id.c_str(),
                DayText(m.opt.endDay).c_str(), genSecs, loadSecs);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Writes the ticket database of a made-up chain of stores."));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("sqlite"), QStringLiteral("Write a store database to this SQLite file."), QStringLiteral("FILE")},
        {QStringLiteral("pg"), QStringLiteral("Load the PostgreSQL database of this connection string (the database must exist)."),
         QStringLiteral("CONNSTR")},
        {QStringLiteral("replace"), QStringLiteral("Replace an existing file, or drop the tables already in the PostgreSQL database.")},
        {QStringLiteral("stores"), QStringLiteral("Stores of the chain (default 120)."), QStringLiteral("N"), QStringLiteral("120")},
        {QStringLiteral("tickets"), QStringLiteral("Tickets issued (default 200000)."), QStringLiteral("N"), QStringLiteral("200000")},
        {QStringLiteral("months"), QStringLiteral("Months of history up to the end date (default 24)."), QStringLiteral("N"), QStringLiteral("24")},
        {QStringLiteral("end"), QStringLiteral("Last business day, YYYY-MM-DD (default today)."), QStringLiteral("DATE")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the data (default 1)."), QStringLiteral("N"), QStringLiteral("1")},
        {QStringLiteral("redeemed-in"), QStringLiteral("About N redemptions in that month, e.g. 2024-05=100000."), QStringLiteral("YYYY-MM=N")},
        {QStringLiteral("own-store"), QStringLiteral("The store whose database this is (default the first, 001)."), QStringLiteral("ID")},
        {QStringLiteral("no-sales"), QStringLiteral("Leave out the store's sales tables (a headquarters database).")},
    });
    p.process(app);
    const QString sqlite = p.value(QStringLiteral("sqlite")), pg = p.value(QStringLiteral("pg"));
    if (sqlite.isEmpty() == pg.isEmpty())
        die(QStringLiteral("give either --sqlite FILE or --pg CONNSTR"));

    GenOptions o;
    o.stores = int(number(p, QStringLiteral("stores"), 1, 9000));
    o.tickets = number(p, QStringLiteral("tickets"), 1, 50000000);
    o.months = int(number(p, QStringLiteral("months"), 1, 240));
    o.seed = uint64_t(number(p, QStringLiteral("seed"), 0, 2147483647));
    // An empty or unknown ID leaves the own store at index 0, the first store, since the chain
    // builder overrides it only on a match.
    o.ownStore = p.value(QStringLiteral("own-store")).toStdString();
    o.sales = !p.isSet(QStringLiteral("no-sales"));
    // Without --end the run depends on today's date; a malformed date gives an invalid QDate and
    // dies.
    QDate end = p.isSet(QStringLiteral("end")) ? QDate::fromString(p.value(QStringLiteral("end")), QStringLiteral("yyyy-MM-dd")) : QDate::currentDate();
    if (!end.isValid())
        die(QStringLiteral("--end wants a date YYYY-MM-DD"));
    o.endDay = int(end.toJulianDay());
    if (p.isSet(QStringLiteral("redeemed-in"))) {
        auto mt = QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{2})=(\\d+)$")).match(p.value(QStringLiteral("redeemed-in")));
        // A month such as 13 makes the QDate invalid, so it dies like text that doesn't match the
        // pattern.
        QDate first = mt.hasMatch() ? QDate(mt.captured(1).toInt(), mt.captured(2).toInt(), 1) : QDate();
        if (!first.isValid() || first > end)
            die(QStringLiteral("--redeemed-in wants YYYY-MM=N with a month not after the end date"));
        o.hotMonthFirst = int(first.toJulianDay());
        o.hotRedeemed = mt.captured(3).toLong();
    }

    QElapsedTimer clock;
    clock.start();
    Model m = Generate(o);
    // restart() returns the generation time and restarts the clock, so the later elapsed()
    // measures the writing alone.
    const double genSecs = clock.restart() / 1000.0;

    const TkSchemaScope scope = o.sales ? TkSchemaScope::All : TkSchemaScope::WithoutSales;
    AdoConnection cn;
    try {
        if (!sqlite.isEmpty()) {
            // An existing file is kept unless --replace is given, and is then removed so the
            // tables are created in an empty database.
            if (QFile::exists(sqlite)) {
                if (!p.isSet(QStringLiteral("replace")))
                    die(sqlite + QStringLiteral(" exists (--replace to write it anew)"));
                if (!QFile::remove(sqlite))
                    die(QStringLiteral("cannot remove ") + sqlite);
            }
            // Creating the empty file here makes an unwritable path die with a plain message
            // before any connection is tried.
            QFile f(sqlite);
            if (!f.open(QIODevice::WriteOnly))
                die(QStringLiteral("cannot create ") + sqlite);
            f.close();
            cn.Open(QStringLiteral("DRIVER={SQLite3 ODBC Driver};Database=") + sqlite + QLatin1Char(';'));
            // SQLite stops waiting for each write to reach the disk, which speeds the bulk load; a
            // crash mid-run can leave the file unusable.
            cn.Execute(QStringLiteral("PRAGMA synchronous = OFF"));
            // Rows and indexes go in one transaction, and the indexes are built after the rows,
            // once, rather than updated on every insert.
            cn.BeginTrans();
            CreateTicketTables(cn, scope);
            WriteModel(m, *SqliteSink(cn));
            CreateTicketIndexes(cn, scope);
            cn.CommitTrans();
        } else {
            cn.Open(pg);
            // Keeps notices, such as those DROP TABLE IF EXISTS gives for a missing table, out of
            // the output.
            cn.Execute(QStringLiteral("SET client_min_messages = warning"));
            if (p.isSet(QStringLiteral("replace")))
                for (const TkTable &t : TicketTables())
                    cn.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + t.name);
            CreateTicketTables(cn, scope);
            WriteModel(m, *PgCopySink(cn));
            CreateTicketIndexes(cn, scope);
            // Refreshes the planner's statistics after the bulk load, so queries are planned on
            // the real row counts.
            cn.Execute(QStringLiteral("ANALYZE"));
        }
    } catch (const QsError &e) {
        // The error text may carry the connection string, so it passes through MaskPassword before
        // reaching stderr.
        die(MaskPassword(e.description));
    } catch (const std::exception &e) {
        die(MaskPassword(QString::fromUtf8(e.what())));
    }
    summary(m, genSecs, clock.elapsed() / 1000.0);
    return 0;
}
