// gen-demo-data on a small chain: the rows it writes keep the rules every
// report relies on, and one seed gives the same tickets on both backends.
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "tickets/tickets.h"
#include <QApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

// Runs the gen-demo-data tool as a separate process against a fresh database of each backend and
// checks the rows it writes.
class TestDemoData : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Filled by invariants for each backend that ran; the two are compared only once both entries
    // exist, so with PostgreSQL skipped nothing is compared.
    QMap<QString, QByteArray> ticketDigest;   // per backend

    static QString tool() { return QStringLiteral(QS412_BINARY_DIR "/tools/gen-demo-data/gen-demo-data"); }

    static bool run(const QStringList &args, QString &out)
    {
        QProcess p;
        p.start(tool(), args);
        // Waits up to two minutes. Standard output and standard error are joined into out so a
        // failure message shows both, and success needs a normal exit with code 0.
        if (!p.waitForFinished(120000)) {
            out = QStringLiteral("did not finish");
            return false;
        }
        out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private slots:
    // Closing gCN after each case lets the next case open its own database.
    void cleanup() { gCN.Close(); }

    void invariants_data() { AddBackendRows(); }
    void invariants()
    {
        QFETCH(QString, backend);
        // The case skips or fails just as QS412_OPEN_BACKEND would, but does not connect, because
        // the tool has to fill the database first.
        QString cs = FreshDatabase(backend, dir.path());
        if (cs.isEmpty()) {
            if (qEnvironmentVariableIntValue("QS412_REQUIRE_PG"))
                QFAIL("PostgreSQL is required (QS412_REQUIRE_PG=1) but not reachable");
            QSKIP("PostgreSQL not configured (run scripts/pg-start)");
        }
        // Twelve stores and 4000 tickets over six months ending 2024-06-30 with seed 7; 600
        // redemptions are asked for in May 2024, which the May count below checks.
        QStringList args{"--stores", "12", "--tickets", "4000", "--months", "6", "--end", "2024-06-30", "--seed", "7",
                         "--redeemed-in", "2024-05=600"};
        // For SQLite the tool writes a file of its own. gen.db is removed first, since the tool
        // refuses to overwrite an existing file, and the connection string is rebuilt to point at
        // it.
        if (backend == QLatin1String("sqlite")) {
            QString file = dir.path() + QStringLiteral("/gen.db");
            QFile::remove(file);
            args << "--sqlite" << file;
            cs = QStringLiteral("DRIVER={SQLite3 ODBC Driver};Database=") + file + QLatin1Char(';');
        } else {
            args << "--pg" << cs;
        }
        QString out;
        QVERIFY2(run(args, out), qPrintable(out));
        // 4008 is the 4000 asked for plus eight; the issue-date join below expects exactly eight
        // tickets with no matching batch.
        QVERIFY2(out.contains(QStringLiteral("tickets 4008")), qPrintable(out));
        QVERIFY(ConnectADO(cs, gCN));
        SetDBType(&gCN, cs);

        // every batch: its tickets, consecutive, one length, from TKNoB to TKNoE
        struct Batch {
            QString store, batch, type, first, last;
            int count;
        };
        QList<Batch> batches;
        // Each header row supplies the store, batch and type that key its tickets, plus the first
        // number, last number and count those tickets must match.
        for (Recordset h = gCN.OpenRecordset(QStringLiteral("select StoreID, TKBatch, TKType, TKNoB, TKNoE, TKCount from tk_h order by rno")); !h.EOF_(); h.MoveNext())
            batches.append({h.Text(0), h.Text(1), h.Text(2), h.Text(3), h.Text(4), h.Text(5).toInt()});
        for (const Batch &b : batches) {
            QStringList nos;
            for (Recordset i = gCN.OpenRecordset(QStringLiteral("select TKNo from tk_i where StoreID = ") + QuotStr(b.store) + QStringLiteral(" and TKBatch = ") +
                                                 QuotStr(b.batch) + QStringLiteral(" and TKType = ") + QuotStr(b.type) + QStringLiteral(" order by TKNo"));
                 !i.EOF_(); i.MoveNext())
                nos << i.Text(0);
            const QString what = b.batch + QLatin1Char(' ') + nos.join(QLatin1Char(','));
            QVERIFY2(!nos.isEmpty() && nos.size() == b.count, qPrintable(what));
            QCOMPARE(nos.first(), b.first);
            QCOMPARE(nos.last(), b.last);
            // Numbers in one batch share their length and all but the last five characters, and
            // each is one more than the one before; e.g. 0012300045 must be followed by
            // 0012300046, keeping 00123.
            for (int k = 1; k < nos.size(); ++k) {
                QVERIFY2(nos[k].size() == nos[0].size() && nos[k].left(nos[k].size() - 5) == nos[0].left(nos[0].size() - 5), qPrintable(what));
                QVERIFY2(CVal(nos[k]) == CVal(nos[k - 1]) + 1, qPrintable(what));
            }
        }
        // More than twenty batches shows the loop above had real data to check.
        QVERIFY(batches.size() > 20);

        // ticket states as the reports read them
        QCOMPARE(CountRows(QStringLiteral("select tkno from tk_i where TKDateU is null and (UStoreID <> '' or CheckNo <> '' or DelMark <> '')")), 0);
        // A voided ticket (V) must carry a redemption date and store, and a live redeemed ticket
        // both store and bill. No redemption date may fall before its issue date or after the end
        // date.
        QCOMPARE(CountRows(QStringLiteral("select tkno from tk_i where DelMark = 'V' and (TKDateU is null or UStoreID = '')")), 0);
        QCOMPARE(CountRows(QStringLiteral("select tkno from tk_i where TKDateU is not null and DelMark = '' and (UStoreID = '' or CheckNo = '')")), 0);
        QCOMPARE(CountRows(QStringLiteral("select tkno from tk_i where TKDateU < TKDateS or TKDateU > '2024-06-30'")), 0);
        QVERIFY(CountRows(QStringLiteral("select tkno from tk_i where DelMark = 'V'")) > 0);
        QVERIFY(CountRows(QStringLiteral("select tkno from tk_i where TKDateU is null")) > 0);
        // The count of live May redemptions must fall strictly between 500 and 700.
        const int hot = CountRows(QStringLiteral("select tkno from tk_i where DelMark = '' and TKDateU >= '2024-05-01' and TKDateU <= '2024-05-31'"));
        QVERIFY2(hot > 500 && hot < 700, qPrintable(QString::number(hot)));

        // tickets of no batch, found by the issue-date join
        QCOMPARE(CountRows(QStringLiteral("select i.tkno from ") + TK_JOIN_ISSUEDATE + QStringLiteral(" where h.storeid is null")), 8);

        // stores: the hidden zone, and the list the store pickers read
        QCOMPARE(CountRows(QStringLiteral("select StoreID from Store where ZoneNo = 'XXX'")), 2);
        // Two stores in zone XXX sit beside the twelve requested, and the sale-department code
        // list must cover at least twelve codes.
        QCOMPARE(CountRows(QStringLiteral("select StoreID from Store where ZoneNo <> 'XXX'")), 12);
        QVERIFY(CountRows(QStringLiteral("Select Code , Dscp From xxCode Where upper(CodeType) = 'TKSALEDEPT'  Order By Code")) >= 12);

        // every cancelled redemption reads, and names a ticket of that type's name
        QStringList msgs;
        // ReadCancelLogMsg throws on an unreadable message, which fails the case. The type it
        // yields must be the code description of exactly one ticket with that number.
        for (Recordset log = gCN.OpenRecordset(QStringLiteral("select logmsg from xxaplog where actionid = '票券取消回收'")); !log.EOF_(); log.MoveNext())
            msgs << log.Text(0);
        for (const QString &msg : msgs) {
            QString type, no;
            ReadCancelLogMsg(msg, type, no);
            QCOMPARE(CountRows(QStringLiteral("select i.tkno from tk_i i, xxcode x where x.code = i.tktype and i.tkno = ") + QuotStr(no) +
                               QStringLiteral(" and x.dscp = ") + QuotStr(type)),
                     1);
        }
        QVERIFY(!msgs.isEmpty());

        // the own store's counter sales: each ticket line names tickets issued on that bill
        QList<QStringList> lines;
        // An orderi row with a remark is an own-store ticket sale whose remark is a comma list.
        // Store 001 must have exactly that many tickets issued on the order date with the bill
        // number as remark; e.g. a remark of three items needs three tickets.
        for (Recordset o = gCN.OpenRecordset(QStringLiteral("select orderdate , remark , refcheckno from orderi where remark <> ''")); !o.EOF_(); o.MoveNext())
            lines.append({o.Text(0), o.Text(1), o.Text(2)});
        for (const QStringList &l : lines)
            QCOMPARE(CountRows(QStringLiteral("select tkno from tk_i where StoreID = '001' and TKRemark = ") + QuotStr(l[2]) + QStringLiteral(" and TKDateS = ") +
                               QuotDate(l[0])),
                     int(l[1].split(QLatin1Char(',')).size()));
        QVERIFY(!lines.isEmpty());
        // Seven menu items carry the TS control prefix.
        QCOMPARE(CountRows(QStringLiteral("select itemname from menuitem  where left(ctrlflag ,2) = 'TS'  order by typeno , itemno ")), 7);

        // the last month feeds the cancellation, own-store sales and void reports: counter
        // sales and cancellations on most days, voided tickets, and bills and invoices of every kind
        auto days = [](const QString &sql) {
            // Distinct days are counted by the first ten characters of the first column, so
            // several rows on one day count once.
            QSet<QString> out;
            for (Recordset rs = gCN.OpenRecordset(sql); !rs.EOF_(); rs.MoveNext())
                out.insert(rs.Text(0).left(10));
            return out.size();
        };
        // In June, counter sales must fall on at least 20 distinct days and cancellations on at
        // least 15.
        const int salesDays = days(QStringLiteral("select o.orderdate from orderi o, menuitem m where m.itemname = o.itemname"
                                                  " and left(m.ctrlflag ,2) = 'TS' and o.orderdate >= '2024-06-01'"));
        QVERIFY2(salesDays >= 20, qPrintable(QString::number(salesDays)));
        const int cancelDays = days(QStringLiteral("select filedate from xxaplog where actionid = '票券取消回收' and filedate >= '2024-06-01'"));
        QVERIFY2(cancelDays >= 15, qPrintable(QString::number(cancelDays)));
        QVERIFY(CountRows(QStringLiteral("select tkno from tk_i where DelMark = 'V' and TKDateU >= '2024-06-01'")) > 0);
        // Voided bills, voided invoices on live bills, and live bills with no live invoice must
        // each appear at least once.
        QVERIFY(CountRows(QStringLiteral("select checkno from ocheck where delmark = 'X'")) > 0);
        QVERIFY(CountRows(QStringLiteral("select v.invno from invoice v, ocheck c where c.checkno = v.checkno and v.delmark = 'X' and c.delmark <> 'X'")) > 0);
        QVERIFY(CountRows(QStringLiteral("select c.checkno from ocheck c where c.delmark <> 'X' and not exists"
                                         " (select v.invno from invoice v where v.checkno = c.checkno and v.delmark <> 'X')")) > 0);

        // the redemption analyses find every kind of bill in May: five tickets or
        // more, two issue bills of one store and day, tickets of two issuing stores
        const QString may = QStringLiteral(" from tk_i where TKDateU >= '2024-05-01' and TKDateU <= '2024-05-31' and DelMark = '' ");
        // The same May base query is grouped three ways: by bill with five or more tickets, by two
        // issue remarks of one store and day, and by two issuing stores.
        QVERIFY(CountRows("select checkno" + may + "group by UStoreID, TKDateU, CheckNo having count(tkno) >= 5") > 0);
        QVERIFY(CountRows("select checkno" + may + "group by UStoreID, TKDateU, CheckNo, StoreID, TKDateS"
                                                   " having count(distinct TKRemark) >= 2") > 0);
        QVERIFY(CountRows("select checkno" + may + "group by UStoreID, TKDateU, CheckNo having count(distinct StoreID) >= 2") > 0);
        // the own store's bills carry their amounts for the issue and redemption lists
        QVERIFY(CountRows(QStringLiteral("select c.checkno from ocheck c, tk_i i where c.checkno = i.tkremark and c.storeid = i.storeid"
                                         " and c.checkamt > 0")) > 0);
        // A bill that redeemed tickets must also be found among tickets carrying an issue remark.
        QVERIFY(CountRows(QStringLiteral("select c.checkno from ocheck c, tk_i i where c.checkno = i.checkno and c.storeid = i.ustoreid"
                                         " and i.tkremark <> ''")) > 0);

        // the same seed, the same tickets, whatever the backend
        QCryptographicHash digest(QCryptographicHash::Sha1);
        // Every field of every ticket, in row-number order, is hashed as text with a separator.
        // Any difference between the backends in values, order or rendering therefore changes the
        // digest.
        for (Recordset i = gCN.OpenRecordset(QStringLiteral("select * from tk_i order by rno")); !i.EOF_(); i.MoveNext())
            for (int f = 0; f < i.FieldCount(); ++f)
                digest.addData((i.Text(f) + QLatin1Char('|')).toUtf8());
        ticketDigest[backend] = digest.result();
        // Only the backend that runs second finds both digests and compares them.
        if (ticketDigest.size() == 2)
            QCOMPARE(ticketDigest.value(QStringLiteral("pg")), ticketDigest.value(QStringLiteral("sqlite")));
    }

    // An existing file at the --sqlite path must make the tool fail, name --replace in its output,
    // and leave the file's bytes untouched.
    void refusesToOverwrite()
    {
        QString file = dir.path() + QStringLiteral("/exists.db");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        QString out;
        QVERIFY(!run({"--sqlite", file, "--tickets", "10", "--stores", "2"}, out));
        QVERIFY2(out.contains(QStringLiteral("--replace")), qPrintable(out));
        QCOMPARE(ReadFileBytes(file), QByteArray("keep me"));
    }
};

// Expands to main: it builds the QApplication, runs InitTestProgram once, then executes this test
// object.
QS412_TEST_MAIN(TestDemoData)
#include "tst_demodata.moc"
